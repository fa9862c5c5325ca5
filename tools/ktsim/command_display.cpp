// ktsim gamma, timing, modes and sensor show: what the board drives and how
// it fares, read from the display driver's state.
#include "command.h"
#include "machine_view.h"
#include "options.h"
#include "output.h"

#include "platform/sim/admin/admin.h"
#include "platform/sim/driver/thermal.h"
#include "platform/sim/machine/desktop.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

namespace ktsim {
namespace {

namespace admin = kt::sim::admin;
namespace sim = kt::sim;

// Position in this array is the colour index of LoadedRamp::curves. The same strings are the JSON
// keys that gammaJson writes and printGammaSummary looks up, so both have to keep using this
// array.
constexpr const char* kColours[] = {"red", "green", "blue"};
// Entries per colour of a board ramp. At two bytes each, one colour takes 2 * 1024 = 2048 bytes.
constexpr uint32_t kBoardEntries = 1024;
constexpr uint32_t kStockEntries = 256;

// DEVICE and the options of `specs`; kExitOk to go on.
using OptionCheck = int (*)(const Command&, const Options&);

// Parses the options of a command on one DEVICE (its only positional
// argument), checks them with `check` (wrong usage is told before the device
// is looked for) and reads that device's state; 0, or the exit status to end
// with.
int readDeviceOf(const Command& command, Args args, std::span<const OptionSpec> specs,
                 Options& options, std::unique_ptr<admin::DeviceSnapshot>& snapshot,
                 OptionCheck check = nullptr) {
    // The steps run from cheap to costly: options, the command's own check, the argument count,
    // the device lookup and last the snapshot. The first nonzero status ends the chain and is
    // passed up unchanged.
    if (const int parsed = parseOptions(command, args, specs, options))
        return parsed;
    if (check != nullptr)
        if (const int checked = check(command, options))
            return checked;
    // With two or more arguments, the message names the first surplus one. For `timing 0 1` that
    // is '1'.
    if (options.positional.size() != 1)
        return usageError(command, options.positional.empty()
                                       ? "DEVICE is required"
                                       : "unexpected argument '" + options.positional[1] + "'");
    uint32_t device = 0;
    if (const int found = report(admin::findDevice(options.positional[0], device)))
        return found;
    // The snapshot is created only once the device is found. After an earlier return the pointer
    // is still null, and after a failed read it points to a snapshot that must not be used, so
    // callers test the returned status before they dereference it.
    snapshot = std::make_unique<admin::DeviceSnapshot>();
    return report(admin::readDeviceSnapshot(device, *snapshot));
}

// The device's name followed by the fields of `fields`, as one JSON object.
Json namedForDevice(const admin::DeviceSnapshot& snapshot, const Json& fields) {
    // The fields are copied in after the name, so a field that was itself called "device" would
    // replace it.
    Json json{{"device", snapshot.description.deviceName}};
    for (const auto& [name, value] : fields.items())
        json[name] = value;
    return json;
}

// --- gamma -------------------------------------------------------------------------

// The ramps a head holds: per output three curves (board), or the one stock
// ramp of the head; empty when none was loaded.
struct LoadedRamp {
    // The output's index on a board; 0 for the single ramp of a stock head.
    uint32_t output;
    std::vector<uint16_t> curves[3];
};

// Brings both storage layouts into one form, so the JSON and CSV writers need not know them. A
// board yields one ramp for each of its kOutputs outputs, a stock head yields one or none, and any
// other kind of adapter yields an empty list.
std::vector<LoadedRamp> loadedRamps(const admin::DeviceSnapshot& snapshot) {
    std::vector<LoadedRamp> ramps;
    const sim::DeviceState& state = snapshot.state;
    if (snapshot.description.kind == sim::AdapterKind::Board) {
        for (uint32_t output = 0; output < sim::kOutputs; ++output) {
            LoadedRamp ramp{output, {}};
            for (uint32_t colour = 0; colour < 3; ++colour) {
                // The vector needs its full size before the copy, because memcpy writes into
                // existing elements and does not grow it.
                ramp.curves[colour].resize(kBoardEntries);
                // The colours lie one after another within an output's block: red starts at byte
                // 0, green at 2048 and blue at 4096. The bytes are copied as they lie in memory,
                // with no change of byte order.
                std::memcpy(ramp.curves[colour].data(),
                            state.board.gammaRamp[output] + 2 * kBoardEntries * colour,
                            2 * kBoardEntries);
            }
            ramps.push_back(std::move(ramp));
        }
    } else if (snapshot.description.kind == sim::AdapterKind::Stock &&
               state.stockGamma.loaded != 0) {
        LoadedRamp ramp{0, {}};
        // The stock payload is interleaved, unlike the board's. Four leading elements are skipped,
        // then each entry takes four, of which the first three are red, green and blue and the
        // fourth is not read. Green of entry 2 is therefore at 4 + 4 * 2 + 1 = 13.
        for (uint32_t colour = 0; colour < 3; ++colour)
            for (uint32_t i = 0; i < kStockEntries; ++i)
                ramp.curves[colour].push_back(state.stockGamma.payload[4 + 4 * i + colour]);
        ramps.push_back(std::move(ramp));
    }
    return ramps;
}

// Entries at a few fixed fractions of the ramp, for the summary.
std::vector<uint32_t> sampleIndices(size_t entries) {
    // A board ramp of 1024 entries gives 0, 1, 256, 512, 768 and 1023, and a stock ramp of 256
    // gives 0, 1, 64, 128, 192 and 255. The ramp must not be empty, or the last index would wrap
    // around.
    return {0,
            1,
            uint32_t(entries / 4),
            uint32_t(entries / 2),
            uint32_t(3 * entries / 4),
            uint32_t(entries - 1)};
}

// With `entries` set, each output carries whole curves under "ramp"; otherwise it carries a few
// values under "samples", keyed by their index. A device without a ramp still gives a complete
// object, with an empty "outputs" array.
Json gammaJson(const admin::DeviceSnapshot& snapshot, bool entries) {
    const sim::BoardRegisters& board = snapshot.state.board;
    Json outputs = Json::array();
    for (const LoadedRamp& ramp : loadedRamps(snapshot)) {
        Json output{{"output", ramp.output}};
        // Gamma values and enable switches exist only for a board. A stock head's output lacks
        // these keys, and printGammaSummary takes their absence as the sign to leave that part
        // out.
        if (snapshot.description.kind == sim::AdapterKind::Board) {
            output["values"] = {floatJson(board.gammaValues[ramp.output][0]),
                                floatJson(board.gammaValues[ramp.output][1]),
                                floatJson(board.gammaValues[ramp.output][2])};
            output["digitalEnable"] = board.gammaEnable[ramp.output][0];
            output["analogEnable"] = board.gammaEnable[ramp.output][1];
        }
        // The three curves of a ramp have the same length, so the red one gives the count for all.
        output["entries"] = ramp.curves[0].size();
        Json curves = Json::object();
        for (uint32_t colour = 0; colour < 3; ++colour) {
            if (entries) {
                curves[kColours[colour]] = ramp.curves[colour];
                continue;
            }
            // JSON object keys are strings, so the index is turned into text here and printed as
            // text by the summary.
            Json samples = Json::object();
            for (uint32_t index : sampleIndices(ramp.curves[colour].size()))
                samples[std::to_string(index)] = ramp.curves[colour][index];
            curves[kColours[colour]] = samples;
        }
        output[entries ? "ramp" : "samples"] = curves;
        outputs.push_back(output);
    }
    return Json{{"device", snapshot.description.deviceName},
                {"kind", sim::adapterKindName(snapshot.description.kind)},
                {"outputs", outputs}};
}

// The header is printed before the ramps are looked at, so a stock head with nothing loaded gives
// the header line alone. The index starts again at 0 for each output.
void printGammaCsv(const admin::DeviceSnapshot& snapshot) {
    std::printf("output,index,red,green,blue\n");
    for (const LoadedRamp& ramp : loadedRamps(snapshot))
        for (size_t i = 0; i < ramp.curves[0].size(); ++i)
            std::printf("%u,%zu,%u,%u,%u\n", ramp.output, i, ramp.curves[0][i], ramp.curves[1][i],
                        ramp.curves[2][i]);
}

// Works from the JSON rather than from the snapshot, so the summary and --json show the same
// values. It needs the "samples" form, which means gammaJson must have been called with `entries`
// false.
void printGammaSummary(const Json& json) {
    std::printf("%s (%s)\n", json["device"].get<std::string>().c_str(),
                json["kind"].get<std::string>().c_str());
    if (json["outputs"].empty())
        std::printf("  no gamma ramp loaded\n");
    for (const Json& output : json["outputs"]) {
        std::printf("  output %u: %u entries", output["output"].get<uint32_t>(),
                    output["entries"].get<uint32_t>());
        if (output.contains("values"))
            std::printf(", gamma %g %g %g, digital %u, analog %u",
                        output["values"][0].get<double>(), output["values"][1].get<double>(),
                        output["values"][2].get<double>(), output["digitalEnable"].get<uint32_t>(),
                        output["analogEnable"].get<uint32_t>());
        std::printf("\n");
        for (const char* colour : kColours) {
            std::printf("    %-5s", colour);
            for (const auto& [index, entry] : output["samples"][colour].items())
                std::printf("  [%s] %u", index.c_str(), entry.get<uint32_t>());
            std::printf("\n");
        }
    }
}

int runGamma(const Command& command, Args args) {
    static constexpr OptionSpec kSpecs[] = {{"--csv", ""}, {"--entries", ""}};
    Options options;
    std::unique_ptr<admin::DeviceSnapshot> snapshot;
    // The lambda captures nothing, which is what lets it convert to the plain function pointer
    // OptionCheck.
    const OptionCheck oneFormat = [](const Command& gamma, const Options& chosen) {
        return chosen.has("--csv") && chosen.json()
                   ? usageError(gamma, "--csv and --json exclude each other")
                   : 0;
    };
    if (int read = readDeviceOf(command, args, kSpecs, options, snapshot, oneFormat))
        return read;
    // --entries changes only the JSON output. CSV prints every entry anyway, and the summary
    // passes false because it can read only the sampled form.
    if (options.has("--csv"))
        printGammaCsv(*snapshot);
    else if (options.json())
        printJson(gammaJson(*snapshot, options.has("--entries")));
    else
        printGammaSummary(gammaJson(*snapshot, false));
    return kExitOk;
}

// --- timing --------------------------------------------------------------------------

int runTiming(const Command& command, Args args) {
    Options options;
    std::unique_ptr<admin::DeviceSnapshot> snapshot;
    if (int read = readDeviceOf(command, args, {}, options, snapshot))
        return read;
    // The kind is known only from the snapshot, so this test follows the read. The command line
    // itself was well formed, hence kExitFailed and not a usage error.
    if (snapshot->description.kind != sim::AdapterKind::Board) {
        std::fprintf(stderr, "ktsim: %s is no board: it generates no timing of its own\n",
                     snapshot->description.deviceName.c_str());
        return kExitFailed;
    }
    // Word 0 is the pixel clock in kHz. Words 1 to 5 are the horizontal display, sync start, sync
    // width, total and polarity, and words 6 to 10 are the same five for the vertical direction.
    // The visible size in the first line printed is thus words[1] by words[6].
    const auto& words = snapshot->state.board.currentTiming;
    // Built before the output format is chosen, because the plain text takes its two refresh rates
    // from it too.
    const Json timing = view::timingJson(words);
    if (options.json()) {
        printJson(namedForDevice(*snapshot, timing));
        return kExitOk;
    }
    std::printf("%s: %u x %u, pixel clock %u kHz, %.3f Hz (vRefresh %u)\n",
                snapshot->description.deviceName.c_str(), words[1], words[6], words[0],
                timing["refreshHz"].get<double>(), timing["vRefresh"].get<uint32_t>());
    std::printf("  horizontal: display %u, sync start %u, sync width %u, total %u, polarity %u\n",
                words[1], words[2], words[3], words[4], words[5]);
    std::printf("  vertical:   display %u, sync start %u, sync width %u, total %u, polarity %u\n",
                words[6], words[7], words[8], words[9], words[10]);
    return kExitOk;
}

// --- modes ---------------------------------------------------------------------------

int runModes(const Command& command, Args args) {
    Options options;
    std::unique_ptr<admin::DeviceSnapshot> snapshot;
    if (int read = readDeviceOf(command, args, {}, options, snapshot))
        return read;
    const sim::DeviceDescription& device = snapshot->description;
    // A `set` of 0 means that the device shows no mode. The other members are used below only when
    // it is nonzero.
    const sim::DesktopMode current = sim::currentDesktopMode(device, snapshot->state);
    if (options.json()) {
        printJson(namedForDevice(*snapshot, view::desktopJson(device, snapshot->state)));
        return kExitOk;
    }
    std::printf("%s: %zu raw modes\n", device.deviceName.c_str(), device.modes.size());
    for (size_t i = 0; i < device.modes.size(); ++i) {
        const sim::DisplayMode& mode = device.modes[i];
        // All four properties have to agree: a mode of the same size and refresh rate but another
        // colour depth is not marked. The position on the desktop plays no part, and if the list
        // held the same mode twice, both lines would get the star.
        const bool isCurrent = current.set != 0 && mode.width == current.width &&
                               mode.height == current.height && mode.refresh == current.refresh &&
                               mode.bitsPerPel == current.bitsPerPel;
        std::printf("  %c %2zu  %5u x %-5u %3u Hz  %2u bits\n", isCurrent ? '*' : ' ', i,
                    mode.width, mode.height, mode.refresh, mode.bitsPerPel);
    }
    if (current.set != 0)
        std::printf("current: %u x %u, %u Hz, %u bits, at (%d, %d)\n", current.width,
                    current.height, current.refresh, current.bitsPerPel, current.positionX,
                    current.positionY);
    else
        std::printf("current: none\n");
    return kExitOk;
}

} // namespace

// --- sensor show -------------------------------------------------------------------------

int showSensors(const Command& command, Args args) {
    // runSensor has already removed the word `show`, so DEVICE is the only positional argument
    // left, as readDeviceOf requires. This function stands outside the unnamed namespace because
    // runSensor calls it from another source file.
    Options options;
    std::unique_ptr<admin::DeviceSnapshot> snapshot;
    if (int read = readDeviceOf(command, args, {}, options, snapshot))
        return read;
    if (snapshot->description.kind != sim::AdapterKind::Board) {
        std::fprintf(stderr, "ktsim: %s is no board: it has no sensors\n",
                     snapshot->description.deviceName.c_str());
        return kExitFailed;
    }
    // The time since power-on goes in beside the state because the modelled temperatures depend on
    // it. Both output forms below are made from this one result.
    const Json sets =
        view::sensorsJson(snapshot->description, snapshot->state, snapshot->secondsPoweredOn);
    if (options.json()) {
        printJson({{"device", snapshot->description.deviceName},
                   {"load", sim::boardLoad(snapshot->state)},
                   {"sets", sets}});
        return kExitOk;
    }
    std::printf("%s: load %.2f\n", snapshot->description.deviceName.c_str(),
                sim::boardLoad(snapshot->state));
    // A set is labelled "pinned" when its bytes were fixed with `sensor set`, and "model" when
    // they come from the thermal model. The values for r0 and r1 are arrays of two, indexed by
    // `side`.
    for (const Json& set : sets) {
        std::printf("  set %u (%s): FPGA %.1f C, LM80 %.1f C\n", set["set"].get<uint32_t>(),
                    set["pinned"].get<bool>() ? "pinned" : "model", set["fpgaC"].get<double>(),
                    set["lm80C"].get<double>());
        for (int side = 0; side < 2; ++side)
            std::printf("    r%d: fan %d rpm, package %.1f C, board %.1f C, memory %.1f C\n", side,
                        set["fanRpm"][side].get<int>(), set["packageC"][side].get<double>(),
                        set["boardC"][side].get<double>(), set["memoryC"][side].get<double>());
    }
    return kExitOk;
}

// The array length is written out, so adding a command means changing the 3 as well. `sensor show`
// has no entry here because it is reached through kSensorCommand.
const Command kDisplayCommands[3] = {
    {"gamma", "DEVICE [--json [--entries] | --csv]", "show the gamma ramps a device holds",
     "Summarises the ramps the display driver holds: for a board, per output the\n"
     "gamma values, the digital and analog enable switches and the entries of each\n"
     "colour at a few indices; for a stock head the ramp it was given. --json prints\n"
     "the summary as JSON, with every entry when --entries is added; --csv prints\n"
     "every entry as output,index,red,green,blue.",
     runGamma},
    {"timing", "DEVICE [--json]", "show the timing a board generates",
     "Prints the board's current video timing and its frame rate, exactly and\n"
     "rounded by its first decimal as the library reports it.",
     runTiming},
    {"modes", "DEVICE [--json]", "show the desktop modes of a device",
     "Lists the device's raw desktop modes in the driver's order (the current one\n"
     "marked *) and the mode it shows now, with its place on the desktop.",
     runModes},
};

} // namespace ktsim
