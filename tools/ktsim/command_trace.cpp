// ktsim trace: the record of every escape, registry write, session call and
// program run.
#include "command.h"
#include "options.h"

#include "platform/sim/admin/admin.h"
#include "platform/sim/base/atomic_file.h"
#include "platform/sim/description/faults.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace ktsim {
namespace {

namespace admin = kt::sim::admin;

// Long buffers are cut for reading; `trace show --json` has every byte.
std::string hexField(const nlohmann::ordered_json& line, const char* name) {
    // 64 digits are 32 bytes. A 40-byte buffer has 80 digits, so it shows its first 64 followed by
    // "...(40 bytes)"; the number is the whole length, not what was cut.
    constexpr size_t kShownDigits = 64;
    // An absent field gives an empty string. One that is present but not a string makes get throw,
    // which show catches and counts as damage.
    if (!line.contains(name))
        return {};
    const std::string hex = line[name].get<std::string>();
    if (hex.size() <= kShownDigits)
        return hex;
    return hex.substr(0, kShownDigits) + "...(" + std::to_string(hex.size() / 2) + " bytes)";
}

// What one record says, readably.
std::string describeFields(const nlohmann::ordered_json& line) {
    using kt::sim::hexText;
    // value falls back to its default only when the key is absent. A key of the wrong type throws,
    // so a record that passed recordOf can still fail here.
    if (line.value("kind", "") == "escape") {
        std::string text =
            line.value("device", "") + " escape " + hexText(uint32_t(line.value("code", 0)));
        if (line.contains("subfunction"))
            text += ":" + hexText(line["subfunction"].get<uint32_t>());
        text += " in " + hexField(line, "in") + " out[" + std::to_string(line.value("outSize", 0)) +
                "] " + hexField(line, "out") + " -> " + std::to_string(line.value("result", 0));
        return text;
    }
    // Station and desktop are joined with no separator, so whichever is absent adds nothing to the
    // text.
    if (line.value("kind", "") == "session")
        return "session " + line.value("op", "") + " " + line.value("station", "") +
               line.value("desktop", "") + (line.value("ok", false) ? " -> ok" : " -> failed");
    // Two shapes share this kind: runProgram tells a program that ended with an exit code from one
    // that did not start, and any other op is worded as a folder lookup.
    if (line.value("kind", "") == "shell") {
        const bool ok = line.value("ok", false);
        if (line.value("op", "") == "runProgram")
            return "shell runProgram " + line.value("file", "") +
                   (ok ? " -> exit " + std::to_string(line.value("exitCode", 0))
                       : " -> not started");
        return "shell folderPath " + std::to_string(line.value("folder", 0)) +
               (ok ? " -> " + line.value("path", "") : " -> failed");
    }
    if (line.value("kind", "") == "registry") {
        std::string text = "registry " + line.value("op", "") + " " + line.value("key", "");
        // Type and data are shown only along with a value name; a record without one ends after
        // its key.
        if (line.contains("name"))
            text += " \"" + line["name"].get<std::string>() + "\" type " +
                    std::to_string(line.value("type", 0)) + " " + hexField(line, "data");
        return text;
    }
    // Any other kind: its fields as they are.
    std::string text = line.value("kind", "");
    // Strings go out bare and other values as JSON text. The time is left to describe, and the pid
    // appears only in the --json view.
    for (const auto& [name, value] : line.items())
        if (name != "kind" && name != "time" && name != "pid")
            text +=
                " " + name + "=" + (value.is_string() ? value.get<std::string>() : value.dump());
    return text;
}

// One readable line per record: the time of day (UTC), then what happened.
std::string describe(const nlohmann::ordered_json& line) {
    const std::string time = line.value("time", "");
    const size_t clock = time.find('T');
    // Takes what lies between the T and the last character, the Z. In "...T03:04:05Z" the T is at
    // 3 of 13 characters, so 13 - 3 - 2 = 8 are kept: "03:04:05". A time without a T is shown
    // whole.
    const std::string shown =
        clock == std::string::npos ? time : time.substr(clock + 1, time.size() - clock - 2);
    return (shown.empty() ? "" : shown + " ") + describeFields(line);
}

// A line is a record when it is a JSON object with a "kind": anything else
// (a line cut short, bytes of another file) is damage, reported and left out
// of either view, so what goes out is valid JSON only.
std::optional<nlohmann::ordered_json> recordOf(const std::string& text) {
    try {
        // parse throws on malformed text, and the catch below turns that into an empty result. The
        // ordered type keeps the keys in file order, so --json prints them as they were written.
        nlohmann::ordered_json record = nlohmann::ordered_json::parse(text);
        if (record.is_object() && record.contains("kind") && record["kind"].is_string())
            return record;
    } catch (const nlohmann::json::exception&) {
    }
    return std::nullopt;
}

// The trace, opened only when it is a regular file of the home (a FIFO would
// wait forever, a link could name any file); null when there is none yet,
// which is an empty trace. False when it cannot be read, with the reason told.
bool openTrace(const std::string& path, std::FILE*& file) {
    // Set first, because a true result with a null file is how the caller learns that there is
    // nothing to read.
    file = nullptr;
    const int fd = kt::sim::openRegularFile(path, O_RDONLY);
    if (fd < 0 && errno == ENOENT)
        return true;
    // On success the stream owns the descriptor and fclose closes both. If fdopen fails, the
    // descriptor is still ours and is closed below.
    if (fd >= 0)
        file = fdopen(fd, "r");
    if (file != nullptr)
        return true;
    // errno is read before fprintf and close, as either may change it. EINVAL is worded as a file
    // of the wrong sort.
    const char* reason = errno == EINVAL ? "not a regular file" : std::strerror(errno);
    std::fprintf(stderr, "ktsim: %s: cannot read the trace: %s\n", path.c_str(), reason);
    if (fd >= 0)
        close(fd);
    return false;
}

// Prints the records in file order and goes on past damaged lines. The status is kExitOk only if
// the file was absent or was read to its end with no damage.
int show(bool json) {
    const std::string path = admin::tracePath();
    std::FILE* file = nullptr;
    if (!openTrace(path, file))
        return kExitFailed;
    // getline allocates this buffer and grows it as needed. It is reused for each line and freed
    // once after the loop, also when no line was read.
    char* line = nullptr;
    size_t capacity = 0;
    size_t damaged = 0;
    // With no file the body never runs. Damaged lines are counted too, so the number reported is
    // the line's place in the file.
    for (size_t number = 1; file != nullptr; ++number) {
        const ssize_t length = getline(&line, &capacity, file);
        if (length < 0)
            break;
        // The length comes from getline, so zero bytes inside a line are kept and reach the
        // parser. A last line without a newline loses nothing.
        const std::string text(line, size_t(length) - (line[length - 1] == '\n' ? 1 : 0));
        const std::optional<nlohmann::ordered_json> record = recordOf(text);
        if (!record) {
            std::fprintf(stderr, "ktsim: %s: line %zu is no trace record; left out\n", path.c_str(),
                         number);
            ++damaged;
            continue;
        }
        // describe throws when a field has the wrong type, such as a "code" that is a string. The
        // text is complete before printf is called, so a throw leaves no half line on standard
        // output.
        try {
            std::printf("%s\n", json ? record->dump().c_str() : describe(*record).c_str());
        } catch (const nlohmann::json::exception&) {
            std::fprintf(stderr, "ktsim: %s: line %zu is no trace record; left out\n", path.c_str(),
                         number);
            ++damaged;
        }
    }
    std::free(line);
    // getline returns -1 at the end of the file and on an error alike; only ferror tells them
    // apart, and it must be asked before fclose.
    const bool readFailed = file != nullptr && std::ferror(file) != 0;
    if (file != nullptr)
        std::fclose(file);
    // A read error is told in place of the damage total, since the rest of the file was never
    // seen.
    if (readFailed) {
        std::fprintf(stderr, "ktsim: %s: cannot read the trace to its end\n", path.c_str());
        return kExitFailed;
    }
    if (damaged == 0)
        return kExitOk;
    std::fprintf(stderr, "ktsim: %s: %zu damaged line%s left out\n", path.c_str(), damaged,
                 damaged == 1 ? "" : "s");
    return kExitFailed;
}

int runTrace(const Command& command, Args args) {
    Options options;
    // Any nonzero result ends the command at once and becomes its exit status.
    if (const int parsed = parseOptions(command, args, {}, options))
        return parsed;
    const std::vector<std::string>& words = options.positional;
    // Exactly one action word is taken, so "on off" and an empty command line both get the usage
    // message.
    if (words.size() != 1)
        return usageError(command, "expected on, off, show [--json] or clear");
    const std::string& action = words[0];
    if (action == "on" || action == "off")
        return report(admin::setTrace(action == "on"));
    if (action == "clear")
        return report(admin::clearTrace());
    if (action == "show")
        return show(options.json());
    return usageError(command, "expected on, off, show [--json] or clear");
}

} // namespace

// The backslashes are escaped twice, for C++ and for JSON, so the help prints the device name as
// it stands inside a trace line. The last sentence of the help states the exit status that show
// returns.
const Command kTraceCommand = {
    "trace", "on | off | show [--json] | clear",
    "record every escape, registry write and other call the programs make",
    "While the trace is on, every escape any program sends to the machine's\n"
    "driver, every registry write it makes, every window-station and desktop\n"
    "call (kind \"session\"), every program it runs (\"shell\") and every request\n"
    "to the video-processor device, register access and wait (\"device\",\n"
    "\"register\", \"sleep\") is appended to trace.jsonl in the home, one JSON\n"
    "object per line, each with its kind, its time (RFC 3339, UTC) and the\n"
    "process that made it:\n"
    "  {\"kind\":\"escape\",\"time\":\"...Z\",\"pid\":P,\"device\":\"\\\\\\\\.\\\\DISPLAY1\",\n"
    "   \"code\":C,\"subfunction\":S,\"in\":\"HEX\",\"outSize\":N,\"out\":\"HEX\",\"result\":R}\n"
    "  {\"kind\":\"registry\",\"time\":\"...Z\",\"pid\":P,\"op\":\"setValue\",\"key\":\"...\",\n"
    "   \"name\":\"...\",\"type\":T,\"data\":\"HEX\"}\n"
    "\"out\" is the output buffer after the call. show prints one readable line per\n"
    "record, or the JSON lines with --json; a damaged line is reported on standard\n"
    "error and left out (the exit status is then 1). clear empties the file.",
    runTrace};

} // namespace ktsim
