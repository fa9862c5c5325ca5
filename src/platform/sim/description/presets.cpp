/*
 * Builds complete Machine descriptions from fixed tables. A caller finds a row with findPreset or
 * walks presets(), then calls the row's build function with the row's own name. That function
 * starts an empty machine, appends devices in enumeration order and, where a board is among them,
 * adds the video processor. The name doubles as the key into the board table, so one builder
 * serves several rows. The registry is not touched here; a row just carries the shape that
 * seedDriverKeys takes.
 */
#include "platform/sim/description/presets.h"

#include <algorithm>
#include <string>

namespace kt::sim {
namespace {

struct BoardModel {
    std::string_view preset;
    std::string_view deviceString;
    uint32_t deviceId;
    uint32_t chips;
    uint32_t desktopMode; // index into kDesktopModes: the mode, and timing, at power-on
};

// The raw modes every simulated monitor offers, in the driver's order: not
// sorted, with a 16-bit mode, a mode at the monitor's default refresh (1)
// and one whose refresh the driver does not know (0).
// clang-format off
constexpr DisplayMode kDesktopModes[] = {
    {640, 480, 60, 32},   {800, 600, 60, 32},    {1024, 768, 60, 32},  {1024, 768, 60, 16},
    {1024, 768, 75, 32},  {1280, 1024, 60, 32},  {1280, 1024, 1, 32},  {1280, 1024, 75, 32},
    {1600, 1200, 60, 32}, {1600, 1200, 0, 32},   {1920, 1200, 60, 32},
};
// These are positions in kDesktopModes counted from 0, so inserting or reordering modes there
// means changing them too. Position 4 is {1024, 768, 75, 32}, position 5 is {1280, 1024, 60, 32}
// and position 8 is {1600, 1200, 60, 32}.
constexpr uint32_t k1024x768At75 = 4;
constexpr uint32_t k1280x1024At60 = 5;
constexpr uint32_t k1600x1200At60 = 8;

// boardModel falls back to position 5, so the 720q row has to stay the sixth.
constexpr BoardModel kBoardModels[] = {
    {"710d-64",  "Brenmoor Corvalt Vantix 710d", 0x501, 2, k1024x768At75},
    {"710q-64",  "Brenmoor Corvalt Vantix 710q", 0x502, 4, k1024x768At75},
    {"710d-128", "Brenmoor Corvalt Vantix 710d", 0x503, 2, k1024x768At75},
    {"710q-128", "Brenmoor Corvalt Vantix 710q", 0x504, 4, k1024x768At75},
    {"720d",     "Brenmoor Corvalt Vantix 720d", 0x507, 2, k1280x1024At60},
    {"720q",     "Brenmoor Corvalt Vantix 720q", 0x508, 4, k1280x1024At60},
    {"725d",     "Brenmoor Corvalt Vantix 725d", 0x509, 2, k1600x1200At60},
    {"725q",     "Brenmoor Corvalt Vantix 725q", 0x50A, 4, k1600x1200At60},
};
// clang-format on

constexpr std::string_view kBoardDriverKey =
    "SYSTEM\\CurrentControlSet\\Control\\Video\\{6A4E2C1D-93B7-4F0A-8D25-1C7E5B3A9F60}";
constexpr std::string_view kStockDriverKey =
    "SYSTEM\\CurrentControlSet\\Control\\Video\\{2F81D7A4-5C3E-4B96-A0E7-8D4C1B6F2E39}";
constexpr std::string_view kVgaDriverKey =
    "SYSTEM\\CurrentControlSet\\Control\\Video\\{C4B9E051-7A2D-4E38-9F16-3B0D8A5E7C12}";

constexpr std::string_view kBoardDriverVersion = "6.14.10.6543";
constexpr std::string_view kStockDriverVersion = "6.14.10.6467";
constexpr uint32_t kRadeon9800ProDeviceId = 0x4E48;

std::string displayName(size_t number) {
    return "\\\\.\\DISPLAY" + std::to_string(number);
}

DeviceDescription withDesktopModes(DeviceDescription device,
                                   uint32_t currentMode = k1280x1024At60) {
    // The device gets its own copy of the whole list, so the three index constants above are in
    // range for it.
    device.modes.assign(std::begin(kDesktopModes), std::end(kDesktopModes));
    device.currentMode = currentMode;
    return device;
}

DeviceDescription boardDevice(const BoardModel& model, size_t number) {
    DeviceDescription device;
    device.deviceName = displayName(number);
    device.deviceString = std::string(model.deviceString);
    device.kind = AdapterKind::Board;
    device.deviceId = model.deviceId;
    device.chips = model.chips;
    // The subkey is fixed at 0000, which stays unique because no preset here has more than one
    // board.
    device.driverKey = std::string(kBoardDriverKey) + "\\0000";
    device.driverVersion = std::string(kBoardDriverVersion);
    return withDesktopModes(device, model.desktopMode);
}

// A stock adapter's two heads: the primary and its secondary.
void addStockHeads(Machine& machine) {
    for (const char* head : {"", " - Secondary"}) {
        DeviceDescription device;
        // Counted before the push, so the heads continue the numbering of what is already there: 1
        // and 2 on an empty machine, 2 and 3 after a board.
        const size_t number = machine.devices.size() + 1;
        device.deviceName = displayName(number);
        device.deviceString = std::string("RADEON 9800 PRO") + head;
        device.kind = AdapterKind::Stock;
        device.deviceId = kRadeon9800ProDeviceId;
        // The first head's suffix is empty, so *head is the terminating NUL and the key ends in
        // 0000; the secondary's suffix starts with a space and gives 0001. With separate keys, the
        // two heads are seeded separately.
        device.driverKey = std::string(kStockDriverKey) + (*head ? "\\0001" : "\\0000");
        device.driverVersion = std::string(kStockDriverVersion);
        machine.devices.push_back(withDesktopModes(device));
    }
}

const BoardModel& boardModel(std::string_view preset) {
    const auto* found =
        std::find_if(std::begin(kBoardModels), std::end(kBoardModels),
                     [&](const BoardModel& model) { return model.preset == preset; });
    // Names without a row of their own, such as 720q-no-settings-key, get the 720q hardware. The
    // reference is into a static table and stays valid.
    return found != std::end(kBoardModels) ? *found : kBoardModels[5];
}

Machine named(std::string_view name) {
    Machine machine;
    machine.preset = std::string(name);
    return machine;
}

// The video-processor device works behind the boards: every machine with a
// board has one, at its default PCI location.
Machine withVideoProcessor(Machine machine) {
    machine.videoProcessor = VideoProcessorDescription{};
    return machine;
}

// The name serves twice: it is stored in full as the machine's preset, and it selects the
// hardware. For 720q-no-aniso-type the preset field keeps that name while the device is the plain
// 720q, id 0x508 with 4 chips.
Machine boardMachine(std::string_view name) {
    Machine machine = named(name);
    machine.devices.push_back(boardDevice(boardModel(name), 1));
    return withVideoProcessor(machine);
}

Machine stockMachine(std::string_view name) {
    Machine machine = named(name);
    addStockHeads(machine);
    return machine;
}

Machine stockBeforeBoardMachine(std::string_view name) {
    Machine machine = named(name);
    addStockHeads(machine);
    // The device number is evaluated before push_back runs, so with two heads present the board
    // becomes display 3.
    machine.devices.push_back(boardDevice(boardModel("720q"), machine.devices.size() + 1));
    return withVideoProcessor(machine);
}

Machine boardBeforeStockMachine(std::string_view name) {
    Machine machine = named(name);
    machine.devices.push_back(boardDevice(boardModel("720q"), 1));
    addStockHeads(machine);
    return withVideoProcessor(machine);
}

// driverVersion stays empty, deviceId 0 and videoProcessor unset. Because the kind is Other,
// seedDriverKeys writes nothing below this device's driver key, even though the key is named.
Machine noBoardMachine(std::string_view name) {
    Machine machine = named(name);
    DeviceDescription device;
    device.deviceName = displayName(1);
    device.deviceString = "Standard VGA Graphics Adapter";
    device.kind = AdapterKind::Other;
    device.driverKey = std::string(kVgaDriverKey) + "\\0000";
    machine.devices.push_back(withDesktopModes(device));
    return machine;
}

// clang-format off
constexpr Preset kPresets[] = {
    {"710d-64",  "Vantix 710d, 64 MB (0x501), 2 chips", boardMachine, RegistryShape::Standard},
    {"710q-64",  "Vantix 710q, 64 MB (0x502), 4 chips", boardMachine, RegistryShape::Standard},
    {"710d-128", "Vantix 710d, 128 MB (0x503), 2 chips", boardMachine, RegistryShape::Standard},
    {"710q-128", "Vantix 710q, 128 MB (0x504), 4 chips", boardMachine, RegistryShape::Standard},
    {"720d",     "Vantix 720d, 256 MB (0x507), 2 chips", boardMachine, RegistryShape::Standard},
    {"720q",     "Vantix 720q, 256 MB (0x508), 4 chips (the default)", boardMachine,
     RegistryShape::Standard},
    {"725d",     "Vantix 725d, 256 MB (0x509), 2 chips", boardMachine, RegistryShape::Standard},
    {"725q",     "Vantix 725q, 256 MB (0x50A), 4 chips", boardMachine, RegistryShape::Standard},
    {"720q-no-settings-key", "a Vantix 720q whose driver key lacks its settings key (Corvalt)",
     boardMachine, RegistryShape::NoSettingsKey},
    {"720q-no-aniso-type", "a Vantix 720q whose OpenGL key lacks \"OGLAnisoType\"",
     boardMachine, RegistryShape::NoAnisoType},
    {"radeon-9800pro", "stock RADEON 9800 PRO (0x4E48) with its secondary head", stockMachine,
     RegistryShape::Standard},
    {"stock-before-board", "RADEON 9800 PRO and its secondary head, then a Vantix 720q",
     stockBeforeBoardMachine, RegistryShape::Standard},
    {"board-before-stock", "a Vantix 720q, then a RADEON 9800 PRO and its secondary head",
     boardBeforeStockMachine, RegistryShape::Standard},
    {"no-board", "only a Standard VGA Graphics Adapter: no board or stock adapter",
     noBoardMachine, RegistryShape::Standard},
};
// clang-format on

} // namespace

std::span<const Preset> presets() {
    return kPresets;
}

// The match is exact and case-sensitive. The pointer leads into the static table, so it stays
// valid and callers must not free it.
const Preset* findPreset(std::string_view name) {
    for (const Preset& preset : kPresets)
        if (preset.name == name)
            return &preset;
    return nullptr;
}

} // namespace kt::sim
