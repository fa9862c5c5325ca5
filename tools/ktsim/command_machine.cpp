// ktsim init, presets, show, home: the machine as a whole.
#include "command.h"
#include "machine_view.h"
#include "options.h"
#include "output.h"

#include "platform/sim/admin/admin.h"
#include "platform/sim/admin/admin_device.h"
#include "platform/sim/admin/sync_state.h"
#include "platform/sim/description/faults.h"
#include "platform/sim/description/presets.h"
#include "platform/sim/machine/desktop.h"
#include "platform/sim/machine/trace.h"

#include <cstdio>

namespace ktsim {
namespace {

namespace admin = kt::sim::admin;
namespace sim = kt::sim;

// Settles everything that can be wrong with the command line first, so a mistyped call ends as a
// usage error before initMachine changes anything.
int runInit(const Command& command, Args args) {
    static constexpr OptionSpec kSpecs[] = {{"--preset", "NAME"}, {"--force", ""}};
    Options options;
    if (const int parsed = parseOptions(command, args, kSpecs, options))
        return parsed;
    if (!options.positional.empty())
        return usageError(command, "unexpected argument '" + options.positional[0] + "'");
    // A missing option gives an empty optional, and `--preset ""` gives an empty string. Both are
    // refused with the same message.
    const std::optional<std::string> preset = options.value("--preset");
    if (!preset || preset->empty())
        return usageError(command, "--preset NAME is required (`ktsim presets` lists them)");
    // The lookup just tests the name, so that a wrong one gets a hint about `ktsim presets`.
    // initMachine is given the name, not the preset found here.
    if (sim::findPreset(*preset) == nullptr)
        return usageError(command, "unknown preset '" + *preset + "' (`ktsim presets` lists them)");
    // Whether an existing machine stands in the way is decided in initMachine, which is told if
    // --force was given.
    const int result = report(admin::initMachine(*preset, options.has("--force")));
    if (result != kExitOk)
        return result;
    if (options.json())
        printJson({{"home", admin::homePath()}, {"preset", *preset}});
    else
        std::printf("%s: machine '%s'\n", admin::homePath().c_str(), preset->c_str());
    return kExitOk;
}

// Calls nothing in admin, so it can be used before any machine has been made. Text rows are
// printed as the loop runs, while JSON rows are gathered and printed as one array afterwards.
int runPresets(const Command& command, Args args) {
    Options options;
    if (const int parsed = parseOptions(command, args, {}, options))
        return parsed;
    if (!options.positional.empty())
        return usageError(command, "no arguments expected");
    Json presets = Json::array();
    for (const sim::Preset& preset : sim::presets()) {
        // In the text row the precision limits each print to size() characters, so no NUL is
        // needed after the name or the summary. Names shorter than 20 characters are padded to
        // keep the summaries in line.
        if (options.json())
            presets.push_back({{"name", preset.name}, {"summary", preset.summary}});
        else
            std::printf("%-20.*s %.*s\n", int(preset.name.size()), preset.name.data(),
                        int(preset.summary.size()), preset.summary.data());
    }
    if (options.json())
        printJson(presets);
    return kExitOk;
}

// Asks for the path and nothing else. It does not read the machine that may be kept there.
int runHome(const Command& command, Args args) {
    Options options;
    if (const int parsed = parseOptions(command, args, {}, options))
        return parsed;
    if (!options.positional.empty())
        return usageError(command, "no arguments expected");
    if (options.json())
        printJson({{"home", admin::homePath()}});
    else
        std::printf("%s\n", admin::homePath().c_str());
    return kExitOk;
}

// --- show ---------------------------------------------------------------------------

// Everything `ktsim show` looks at, read once.
struct Shown {
    // Holds two lists that run in parallel: machine.devices[i] describes a device and devices[i]
    // is its driver state. The functions below index both with the same i, so their order must
    // match.
    admin::MachineSnapshot snapshot;
    // Filled by readShown just when the machine's description has a video processor, and empty
    // otherwise.
    std::optional<sim::SharedDevice> videoProcessor;
    std::string home;

    // The index is not checked. Callers must keep i below the number of devices, as printBoards
    // does by looping over the snapshot's list.
    bool isBoard(size_t i) const {
        return snapshot.machine.devices[i].kind == sim::AdapterKind::Board;
    }
};

// Things the machine may lack, a preset name or a sync bus, come out as null instead of being left
// out, so the keys are the same for every machine.
Json machineJson(const Shown& shown) {
    const sim::Machine& machine = shown.snapshot.machine;
    // Both arms are wrapped in Json because a conditional needs one common type, and nullptr and a
    // string have none that would give a JSON null.
    return Json{{"preset", machine.preset.empty() ? Json(nullptr) : Json(machine.preset)},
                {"clock", machine.clock == sim::ClockKind::Virtual ? "virtual" : "real"},
                {"trace", shown.snapshot.switches.trace != 0},
                {"poweredOnAt", sim::utcTimeText(shown.snapshot.poweredOnAt)},
                {"driverResets", shown.snapshot.driverResets},
                {"session",
                 {{"windowStation", machine.session.windowStation},
                  {"desktop", machine.session.desktop},
                  {"inputDesktop", machine.session.inputDesktop}}},
                {"syncBus", machine.syncBus ? Json{{"path", machine.syncBus->path},
                                                   {"member", machine.syncBus->member}}
                                            : Json(nullptr)}};
}

// A board on a genlock cable answers the cable's state, not the stored word.
void addCable(const sim::Machine& machine, const sim::DeviceDescription& device,
              const sim::DeviceState& state, Json& display) {
    // Adapters that are not boards have null here. Going on would not fail: indexing a null JSON
    // value with a key turns it into an object, so such a display would suddenly appear to have a
    // board.
    if (display["board"].is_null())
        return;
    // Taken by reference, so the assignments below change the display that the caller passed in.
    Json& sync = display["board"]["sync"];
    sync["cable"] = sim::cableJson(machine.syncBus, device.deviceName, state);
    // A null cable leaves the stored status in place. The "cable" key itself stays, as null, so
    // readers find it on boards off the cable too.
    if (!sync["cable"].is_null())
        sync["verticalSyncAlignStatus"] = sync["cable"]["status"];
}

// Turns the parsed faults back into SPEC text. The text view prints from this same array, so both
// views show identical wording.
Json faultsJson(const Shown& shown) {
    Json faults = Json::array();
    for (const sim::FaultSpec& fault : shown.snapshot.machine.faults)
        faults.push_back(sim::formatFaultSpec(fault));
    return faults;
}

// Pairs description and state by index. The seconds since power-on come from the snapshot rather
// than from a clock, so values that depend on time agree across displays.
Json displaysJson(const Shown& shown) {
    Json displays = Json::array();
    const admin::MachineSnapshot& snapshot = shown.snapshot;
    for (uint32_t i = 0; i < snapshot.devices.size(); ++i) {
        Json display = view::displayJson(i, snapshot.machine.devices[i], snapshot.devices[i],
                                         snapshot.secondsPoweredOn);
        // Has to come after displayJson, whose stored sync status it may replace, and before
        // push_back, which copies the display. A change made later would not reach the array.
        addCable(snapshot.machine, snapshot.machine.devices[i], snapshot.devices[i], display);
        displays.push_back(display);
    }
    return displays;
}

// Needs both the description's location and the state that was read, and answers null if either is
// absent. Location and state end up side by side in one flat object.
Json videoProcessorJson(const Shown& shown) {
    const auto& location = shown.snapshot.machine.videoProcessor;
    if (!location || !shown.videoProcessor)
        return nullptr;
    Json json{
        {"bus", location->bus}, {"device", location->device}, {"pciBuses", location->pciBuses}};
    // Kept in a named variable because items() refers to the object it is called on. Called
    // directly on the returned value, it could outlive that temporary before the loop body runs.
    const Json state = admin::deviceJson(*shown.videoProcessor);
    // Assignment overwrites, so if a state field ever had the name of a location field such as
    // "bus", the state's value would win.
    for (const auto& [name, value] : state.items())
        json[name] = value;
    return json;
}

// Built from the same functions as the single sections, so `show --json` and `show faults --json`
// cannot disagree about the faults.
Json showJson(const Shown& shown) {
    return Json{{"home", shown.home},
                {"machine", machineJson(shown)},
                {"faults", faultsJson(shown)},
                {"displays", displaysJson(shown)},
                {"videoProcessor", videoProcessorJson(shown)}};
}

// --- the text view -------------------------------------------------------------------

std::string hex(uint32_t value) {
    return sim::hexText(value);
}

// A selection of what machineJson holds: the driver resets, the session and the sync bus appear
// just in JSON.
void printMachine(const Shown& shown) {
    const sim::Machine& machine = shown.snapshot.machine;
    std::printf("machine '%s' in %s\n", machine.preset.empty() ? "(none)" : machine.preset.c_str(),
                shown.home.c_str());
    std::printf("  %s clock, trace %s, powered on %s\n",
                machine.clock == sim::ClockKind::Virtual ? "virtual" : "real",
                shown.snapshot.switches.trace != 0 ? "on" : "off",
                sim::utcTimeText(shown.snapshot.poweredOnAt).c_str());
}

// With no faults it all fits on one line, "faults: none". Otherwise the heading is followed by one
// indented SPEC per line.
void printFaults(const Shown& shown) {
    const Json faults = faultsJson(shown);
    std::printf("faults:%s\n", faults.empty() ? " none" : "");
    for (const Json& fault : faults)
        std::printf("  %s\n", fault.get<std::string>().c_str());
}

// Prints a heading line for a device of any kind, then details that exist for boards alone. A
// field missing from the description or state leaves out its piece of text instead of printing a
// blank.
void printDisplays(const Shown& shown) {
    const admin::MachineSnapshot& snapshot = shown.snapshot;
    for (size_t i = 0; i < snapshot.devices.size(); ++i) {
        const sim::DeviceDescription& device = snapshot.machine.devices[i];
        std::printf("%s  %s (%s)", device.deviceName.c_str(), device.deviceString.c_str(),
                    sim::adapterKindName(device.kind));
        // The device id is printed for Board and Stock adapters and the chip count for boards.
        // Other kinds get neither.
        if (device.kind == sim::AdapterKind::Board)
            std::printf(", id %s, %u chips", hex(device.deviceId).c_str(), device.chips);
        else if (device.kind == sim::AdapterKind::Stock)
            std::printf(", id %s", hex(device.deviceId).c_str());
        if (!device.driverVersion.empty())
            std::printf(", driver %s", device.driverVersion.c_str());
        std::printf("\n");
        const sim::DesktopMode current = sim::currentDesktopMode(device, snapshot.devices[i]);
        // A mode whose `set` is zero has no size to show, so the line is left out.
        if (current.set != 0)
            std::printf("  desktop %u x %u, %u Hz, %u bits\n", current.width, current.height,
                        current.refresh, current.bitsPerPel);
        // Everything below reads board state, so other kinds stop here. A line meant for all
        // displays must go above this point.
        if (device.kind != sim::AdapterKind::Board)
            continue;
        std::printf("  timing %s\n",
                    view::timingText(snapshot.devices[i].board.currentTiming).c_str());
        // The coded values in here are objects, and `name` is not taken for granted: a mode
        // without one prints as "?".
        const Json sync = sim::syncStateJson(snapshot.devices[i]);
        std::printf("  genlock %s, sync %s\n",
                    sync["genlockMode"].value("name", std::string("?")).c_str(),
                    sync["syncMode"].value("name", std::string("?")).c_str());
        // Called with the same bus, device name and state as in addCable, so text and JSON tell
        // the same story about the cable.
        const Json cable =
            sim::cableJson(snapshot.machine.syncBus, device.deviceName, snapshot.devices[i]);
        if (!cable.is_null())
            std::printf("  on the genlock cable %s as %s: %s, %s\n",
                        cable["bus"].get<std::string>().c_str(),
                        cable["member"].get<std::string>().c_str(),
                        cable["role"].get<std::string>().c_str(),
                        cable["state"].get<std::string>().c_str());
        // Joins the items with commas. The separator is added before an item and just when
        // something is already there, so two items a and b give "a, b".
        std::string on;
        for (const std::string& item : view::switchedOn(snapshot.devices[i]))
            on += (on.empty() ? "" : ", ") + item;
        std::printf("  switched on: %s\n", on.empty() ? "nothing beyond power-on" : on.c_str());
    }
}

// Reads its values out of videoProcessorJson instead of the structures, so that function's null
// also covers the machine without the device. The keys used here must stay in step with it.
void printVideoProcessor(const Shown& shown) {
    const Json json = videoProcessorJson(shown);
    if (json.is_null()) {
        std::printf("video processor: none\n");
        return;
    }
    // The design is read just when the configuration is valid. The quoted string is a temporary
    // that lives until printf returns; storing its c_str() in a variable beforehand would leave a
    // dangling pointer.
    std::printf("video processor at bus %u, device %u: %s mode, configuration %s\n",
                json["bus"].get<uint32_t>(), json["device"].get<uint32_t>(),
                json["mode"]["name"].get<std::string>().c_str(),
                json["loaded"]["valid"].get<bool>()
                    ? ("\"" + json["loaded"]["design"].get<std::string>() + "\"").c_str()
                    : "none");
}

// Per board, one part of its driver state.
template <typename Part> void printBoards(const Shown& shown, Part&& part) {
    // Remembers whether a board was met, since a machine can have devices and still no board. In
    // that case one line says so instead of the output being empty.
    bool any = false;
    for (size_t i = 0; i < shown.snapshot.devices.size(); ++i) {
        if (!shown.isBoard(i))
            continue;
        any = true;
        std::printf("%s\n", shown.snapshot.machine.devices[i].deviceName.c_str());
        // The device name is printed first and `part` then adds its own lines, indented by two. It
        // is passed the description as well as the state, though most callers below need just the
        // state.
        part(shown.snapshot.machine.devices[i], shown.snapshot.devices[i]);
    }
    if (!any)
        std::printf("no board\n");
}

// Walks a JSON object and prints "name: value" lines, going two columns deeper for each nested
// group. For example, "mode" with value 2 and name "x" comes out as "mode: x (2)".
void printJsonLines(const Json& json, int indent) {
    for (const auto& [name, value] : json.items()) {
        // An object that has a "value" member is one coded value and goes on a single line. An
        // object without it is a group, printed as a heading with its members below.
        if (value.is_object() && !value.contains("value")) {
            std::printf("%*s%s:\n", indent, "", name.c_str());
            printJsonLines(value, indent + 2);
            continue;
        }
        // Strings are fetched rather than dumped, because dump() would put quotes around them. A
        // coded value without a name falls back to its number, and arrays are printed as compact
        // JSON.
        std::string text = value.is_object()   ? value.value("name", value["value"].dump())
                           : value.is_string() ? value.get<std::string>()
                                               : value.dump();
        // The number follows in brackets just when a name was printed. Without this test an
        // unnamed 2 would read "2 (2)".
        if (value.is_object() && value.contains("name"))
            text += " (" + value["value"].dump() + ")";
        // The width applies to an empty string, which is how printf is made to write `indent`
        // spaces.
        std::printf("%*s%s: %s\n", indent, "", name.c_str(), text.c_str());
    }
}

// Starts at indent 2 so that the values sit below the device name that printBoards has written.
void printSync(const Shown& shown) {
    printBoards(shown, [](const sim::DeviceDescription&, const sim::DeviceState& state) {
        printJsonLines(sim::syncStateJson(state), 2);
    });
}

// One line per output of the board. The gamma values are dumped as a JSON array, and a nonzero
// enable word counts as on.
void printGamma(const Shown& shown) {
    printBoards(shown, [](const sim::DeviceDescription&, const sim::DeviceState& state) {
        for (const Json& output : view::gammaJson(state.board))
            std::printf("  %s: gamma %s, digital %s, analog %s\n",
                        output["output"]["name"].get<std::string>().c_str(),
                        output["values"].dump().c_str(),
                        output["digitalEnable"].get<uint32_t>() != 0 ? "on" : "off",
                        output["analogEnable"].get<uint32_t>() != 0 ? "on" : "off");
    });
}

// Uses the same timingText as the summary, so the timing reads alike in both.
void printTiming(const Shown& shown) {
    printBoards(shown, [](const sim::DeviceDescription&, const sim::DeviceState& state) {
        std::printf("  %s\n", view::timingText(state.board.currentTiming).c_str());
    });
}

// The readings are worked out from the device, its state and the time since power-on. That time is
// the snapshot's, the same one displaysJson uses, so text and JSON match for one snapshot.
void printSensors(const Shown& shown) {
    const double secondsOn = shown.snapshot.secondsPoweredOn;
    // Capturing by reference is enough, because printBoards calls the lambda before it returns and
    // keeps no copy.
    printBoards(shown, [&](const sim::DeviceDescription& device, const sim::DeviceState& state) {
        for (const Json& set : view::sensorsJson(device, state, secondsOn))
            std::printf("  set %u (%s): FPGA %.1f C, LM80 %.1f C, fans %d and %d RPM\n",
                        set["set"].get<uint32_t>(), set["pinned"].get<bool>() ? "pinned" : "model",
                        set["fpgaC"].get<double>(), set["lm80C"].get<double>(),
                        set["fanRpm"][0].get<int>(), set["fanRpm"][1].get<int>());
    });
}

// Leaves the layout to printJsonLines, so a member added to compositionJson shows up here without
// a change.
void printComposition(const Shown& shown) {
    printBoards(shown, [](const sim::DeviceDescription&, const sim::DeviceState& state) {
        printJsonLines(view::compositionJson(state.board), 2);
    });
}

// The order is fixed here and does not follow kSections. The sections for one part of a board are
// not run, since printDisplays already carries a short form of some of them.
void printSummary(const Shown& shown) {
    printMachine(shown);
    printDisplays(shown);
    printVideoProcessor(shown);
    printFaults(shown);
}

// A part of the machine by itself: `ktsim show SECTION [--json]`. Board
// sections answer one entry per board in JSON.
struct Section {
    // Compared exactly with the word on the command line, so "Sync" does not find "sync".
    std::string_view name;
    std::string_view boardMember; // the member of each display's "board"; empty for the others
    // Null for board sections. runShow then builds the JSON from boardMember instead.
    Json (*json)(const Shown&);
    // Must be set in each row, as runShow calls it without a test.
    void (*text)(const Shown&);
};

// A row needs either a json function or a boardMember. The error for an unknown section lists the
// names in this order.
constexpr Section kSections[] = {
    {"machine", "", machineJson, printMachine},
    {"displays", "", displaysJson, printDisplays},
    {"sync", "sync", nullptr, printSync},
    {"gamma", "gamma", nullptr, printGamma},
    {"timing", "timing", nullptr, printTiming},
    {"sensors", "sensors", nullptr, printSensors},
    {"composition", "composition", nullptr, printComposition},
    {"video-processor", "", videoProcessorJson, printVideoProcessor},
    {"faults", "", faultsJson, printFaults},
};

// Takes its data from displaysJson, so the sync section already has the cable's answer in it.
// Other adapters are dropped, so a position in the result is not a device index: with one board at
// index 1, the array has a single entry. That is why each entry carries its deviceName.
Json boardSectionJson(const Shown& shown, std::string_view member) {
    Json boards = Json::array();
    // The displays are const here, and reading a missing key from a const JSON object is
    // undefined. The member must therefore be one that displayJson puts into "board".
    for (const Json& display : displaysJson(shown))
        if (!display["board"].is_null())
            boards.push_back({{"deviceName", display["deviceName"]},
                              {std::string(member), display["board"][std::string(member)]}});
    return boards;
}

// Made from the table, so the error message keeps up when a section is added.
std::string sectionNames() {
    std::string names;
    for (const Section& section : kSections)
        names += (names.empty() ? "" : ", ") + std::string(section.name);
    return names;
}

// Fills `shown` in two steps, since the snapshot has to be there to tell whether the machine has a
// video processor at all. Zero means success; otherwise the result is the exit code, and `shown`
// may be partly filled.
int readShown(Shown& shown) {
    shown.home = admin::homePath();
    if (const int read = report(admin::readMachineSnapshot(shown.snapshot)))
        return read;
    // Without the device the second read is skipped, so its absence is not reported as a failure.
    if (shown.snapshot.machine.videoProcessor) {
        // Creates the object that the next call fills. Without it the optional would be
        // dereferenced while empty.
        shown.videoProcessor.emplace();
        if (const int read = report(admin::readDeviceState(*shown.videoProcessor)))
            return read;
    }
    return kExitOk;
}

// Finds the section before it reads the machine, so a misspelt name gets a usage error even where
// no machine exists.
int runShow(const Command& command, Args args) {
    Options options;
    if (const int parsed = parseOptions(command, args, {}, options))
        return parsed;
    if (options.positional.size() > 1)
        return usageError(command, "show takes at most one SECTION");
    // Stays null when no SECTION is given, which below means the whole machine.
    const Section* section = nullptr;
    if (!options.positional.empty()) {
        for (const Section& row : kSections)
            if (row.name == options.positional[0])
                section = &row;
        if (section == nullptr)
            return usageError(command, "unknown section '" + options.positional[0] + "' (" +
                                           sectionNames() + ")");
    }
    Shown shown;
    if (const int read = readShown(shown))
        return read;
    // The order of the tests matters: the first two branches take care of the missing section, so
    // the later ones can use the pointer.
    if (section == nullptr && options.json())
        printJson(showJson(shown));
    else if (section == nullptr)
        printSummary(shown);
    else if (!options.json())
        section->text(shown);
    else if (section->json != nullptr)
        printJson(section->json(shown));
    else
        printJson(boardSectionJson(shown, section->boardMember));
    return kExitOk;
}

} // namespace

// The bound is written out, so a fifth row does not compile until the number is raised, and a
// removed row would leave an empty entry at the end.
const Command kMachineCommands[4] = {
    {"init", "--preset NAME [--force]", "make the machine from a preset",
     "Writes machine.json from the preset, puts the display driver's state back to\n"
     "its power-on values and seeds each driver key's \"DriverVersion\" in the\n"
     "registry. An existing machine is replaced only with --force; registry values\n"
     "other than \"DriverVersion\" are kept. `ktsim presets` lists the presets.",
     runInit},
    {"presets", "[--json]", "list the machines init can make",
     "Prints each preset's name and what it holds.", runPresets},
    {"show", "[SECTION] [--json]", "summarise the machine, or show one part of it",
     "Without --json, a short summary: the machine, each display device (board,\n"
     "id, chips, driver version, desktop mode, timing, genlock and what is switched\n"
     "on beyond power-on), the video-processor device and the active faults.\n"
     "With --json, one document with everything the driver keeps, decoded; its\n"
     "JSON Schema is tools/ktsim/show.schema.json in the sources. SECTION narrows\n"
     "either view to one part: machine, displays, sync, gamma, timing, sensors,\n"
     "composition, video-processor or faults. Looking changes nothing.",
     runShow},
    {"home", "[--json]", "print the home directory in use", "Prints the home directory path.",
     runHome},
};

} // namespace ktsim
