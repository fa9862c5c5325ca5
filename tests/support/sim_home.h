// Test support for everything that runs against the simulated machine.
//
// SimHome gives a test its own machine: a fresh temporary home, KTSIM_HOME
// pointing at it, a machine made from a preset through the sim's admin API.
// On destruction the environment is put back and the home removed. Helpers
// switch faults and tracing, read the trace back as records, and run the
// ktsim tool as a separate process. Set-up failures throw std::runtime_error,
// which GoogleTest reports as a failure of the test that hit it.
#pragma once

#include "platform/sim/description/machine.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kt::test {

// One line of the trace.
struct TraceRecord {
    // "escape", "registry", "session", "shell", "display", "device",
    // "register" or "sleep"
    std::string kind;
    std::string time; // RFC 3339, UTC, to the microsecond
    int pid = 0;
    // escape lines
    std::string device;          // "\\.\DISPLAY1"
    int32_t code = 0;            // escape code
    std::optional<uint32_t> sub; // subfunction of 0x7306 and 0x6000060 requests
    std::vector<uint8_t> in;     // request bytes
    int32_t outSize = 0;
    std::vector<uint8_t> out; // answer buffer after the call
    int32_t ret = 0;          // the driver's answer
    // registry lines
    std::string op; // "createKey" or "setValue"
    std::string key;
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    // display lines (op "change", device): flags, fields, width, height,
    // bitsPerPel, frequency, x, y and ret by name
    std::map<std::string, int64_t> values;
    // session and shell lines ("op" above)
    std::string station; // window station involved
    std::string desktop; // "station\desktop" involved
    bool ok = false;
    uint32_t folder = 0; // folderPath
    std::string path;    // folderPath's answer, runProgram's path
    std::string file;    // runProgram: the file started
    int exitCode = -1;   // runProgram
    // video-processor device lines: "device" (op "open", "control", "close";
    // name, in, outSize and out as above), "register" (op "read" or "write")
    // and "sleep"
    uint32_t controlCode = 0;
    uint32_t window = 0;
    uint32_t offset = 0;
    uint32_t value = 0;
    uint32_t ms = 0;
    std::string clock; // "real" or "virtual"
};

struct ProcessResult {
    int exitCode = -1; // the exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

class SimHome {
public:
    // A new home holding a machine made from `preset`.
    explicit SimHome(std::string_view preset = "720q");
    ~SimHome();
    SimHome(const SimHome&) = delete;
    SimHome& operator=(const SimHome&) = delete;

    const std::string& path() const { return path_; }
    // The path of a file in the home ("machine.json", "trace.jsonl", ...).
    std::string file(std::string_view name) const;

    // The machine description, and a replacement for it (kept driver state).
    kt::sim::Machine machine() const;
    void setMachine(const kt::sim::Machine& machine);

    // Fault switches, in the form `ktsim fault` takes ("escape=0x6000060:
    // 0x80000009:fail", "path-no-nul", "registry=readonly", ...).
    void setFault(std::string_view spec, bool on = true);
    void clearFaults();

    void setTrace(bool on);
    void clearTrace();
    // Every line of the trace, in order.
    std::vector<TraceRecord> trace() const;
    // Only the escape lines, optionally only those of one escape code.
    std::vector<TraceRecord> escapes(std::optional<int32_t> code = std::nullopt) const;

    // Driver state of device `device` (its index in machine.json) by field
    // name, as `ktsim show` names them.
    std::vector<uint32_t> driverField(std::string_view field, uint32_t device = 0) const;
    void setDriverField(std::string_view field, const std::vector<uint32_t>& words,
                        uint32_t device = 0);
    // A fixed 10-byte sensor block in place of the thermal model.
    void setSensorReading(const std::vector<uint8_t>& reading, uint32_t sensorSet = 0,
                          uint32_t device = 0);

private:
    void restore();

    std::string path_;
    std::optional<std::string> previousHome_;
};

// Runs the ktsim tool with `args`, in the current environment (so against the
// current SimHome), and collects its exit code and output.
ProcessResult runKtsim(const std::vector<std::string>& args);

// Runs the program at `path` the same way.
ProcessResult runProgram(const std::string& path, const std::vector<std::string>& args);

// The path of the ktsim program the tests run.
std::string ktsimPath();

// Hex digits ("0a1b") to bytes; throws on malformed text.
std::vector<uint8_t> bytesFromHex(std::string_view hex);

} // namespace kt::test
