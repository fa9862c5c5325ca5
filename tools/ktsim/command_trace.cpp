// ktsim trace: the record of every escape, registry write, session call and
// program run.
#include "command.h"

#include "platform/sim/admin.h"
#include "platform/sim/faults.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

namespace ktsim {
namespace {

namespace admin = kt::sim::admin;

// Long buffers are cut for reading; `trace show --json` has every byte.
std::string hexField(const nlohmann::json& line, const char* name) {
    constexpr size_t kShownDigits = 64;
    if (!line.contains(name))
        return {};
    const std::string hex = line[name].get<std::string>();
    if (hex.size() <= kShownDigits)
        return hex;
    return hex.substr(0, kShownDigits) + "...(" + std::to_string(hex.size() / 2) + " bytes)";
}

// One readable line per record.
std::string describe(const nlohmann::json& line) {
    using kt::sim::hexText;
    if (line.value("kind", "") == "escape") {
        std::string text =
            line.value("device", "") + " escape " + hexText(uint32_t(line.value("code", 0)));
        if (line.contains("sub"))
            text += ":" + hexText(line["sub"].get<uint32_t>());
        text += " in " + hexField(line, "in") + " out[" + std::to_string(line.value("outSize", 0)) +
                "] " + hexField(line, "out") + " -> " + std::to_string(line.value("ret", 0));
        return text;
    }
    if (line.value("kind", "") == "session")
        return "session " + line.value("op", "") + " " + line.value("station", "") +
               line.value("desktop", "") + (line.value("ok", false) ? " -> ok" : " -> failed");
    if (line.value("kind", "") == "shell") {
        const bool ok = line.value("ok", false);
        if (line.value("op", "") == "runProgram")
            return "shell runProgram " + line.value("file", "") +
                   (ok ? " -> exit " + std::to_string(line.value("exitCode", 0))
                       : " -> not started");
        return "shell folderPath " + std::to_string(line.value("folder", 0)) +
               (ok ? " -> " + line.value("path", "") : " -> failed");
    }
    std::string text = "registry " + line.value("op", "") + " " + line.value("key", "");
    if (line.contains("name"))
        text += " \"" + line["name"].get<std::string>() + "\" type " +
                std::to_string(line.value("type", 0)) + " " + hexField(line, "data");
    return text;
}

int show(bool json) {
    std::ifstream file(admin::tracePath());
    std::string text;
    for (size_t number = 1; std::getline(file, text); ++number) {
        if (json) {
            std::printf("%s\n", text.c_str());
            continue;
        }
        try {
            std::printf("%s\n", describe(nlohmann::json::parse(text)).c_str());
        } catch (const nlohmann::json::exception&) {
            std::printf("(line %zu is not a trace record)\n", number);
        }
    }
    return kExitOk;
}

int runTrace(const Command& command, Args args) {
    if (args.empty())
        return usageError(command, "an action is required");
    const std::string& action = args[0];
    if ((action == "on" || action == "off") && args.size() == 1)
        return report(admin::setTrace(action == "on"));
    if (action == "clear" && args.size() == 1)
        return report(admin::clearTrace());
    if (action == "show" && args.size() <= 2) {
        const bool json = args.size() == 2 && args[1] == "--json";
        if (args.size() == 2 && !json)
            return usageError(command, "unexpected argument '" + args[1] + "'");
        return show(json);
    }
    return usageError(command, "expected on, off, show [--json] or clear");
}

} // namespace

const Command kTraceCommand = {
    "trace", "on | off | show [--json] | clear", "record every escape and registry write",
    "While the trace is on, every escape any program sends to the machine's\n"
    "driver and every registry write it makes is appended to trace.jsonl in the\n"
    "home, one JSON object per line:\n"
    "  {\"kind\":\"escape\",\"pid\":P,\"device\":\"\\\\\\\\.\\\\DISPLAY1\",\"code\":C,\"sub\":S,\n"
    "   \"in\":\"HEX\",\"outSize\":N,\"out\":\"HEX\",\"ret\":R}\n"
    "  {\"kind\":\"registry\",\"pid\":P,\"op\":\"setValue\",\"key\":\"...\",\"name\":\"...\",\n"
    "   \"type\":T,\"data\":\"HEX\"}\n"
    "\"out\" is the output buffer after the call. show prints one readable line per\n"
    "record, or the JSON lines with --json; clear empties the file.",
    runTrace};

} // namespace ktsim
