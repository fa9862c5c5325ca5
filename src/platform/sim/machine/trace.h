// The trace: when switched on, every escape and every registry write is
// appended to <home>/trace.jsonl as one JSON line. Every line starts with
// {"kind":KIND,"time":"2026-12-15T07:40:01.250000Z","pid":P} (the time in
// UTC, RFC 3339, to the microsecond), then the fields of its kind, which
// follow the JSON convention of ktsim's output: numbers as numbers, bytes as
// hex strings. The fields after "pid", by kind. Escape lines:
//   {"kind":"escape","pid":P,"device":"\\\\.\\DISPLAY1","code":C,"subfunction":S,
//    "in":"HEX","outSize":N,"out":"HEX","result":R}
// ("subfunction" only for 0x7306 and 0x6000060 requests of at least 8 bytes; "out" is
// the output buffer after the call). Registry lines:
//   {"kind":"registry","pid":P,"op":"createKey"|"setValue","key":"...",
//    "name":"...","type":T,"data":"HEX"}
// Display mode changes (ChangeDisplaySettingsEx, tests included):
//   {"kind":"display","pid":P,"op":"change","device":"...","flags":F,
//    "fields":D,"width":W,"height":H,"bitsPerPel":B,"frequency":R,"x":X,
//    "y":Y,"result":R}
// Session lines (window station and desktop calls, in the order made):
//   {"kind":"session","pid":P,"op":"openWindowStation","station":"WinSta0",
//    "ok":true}   ("station" and/or "desktop": the objects the call involved)
// Shell lines:
//   {"kind":"shell","pid":P,"op":"folderPath","folder":38,"path":"...","ok":true}
//   {"kind":"shell","pid":P,"op":"runProgram","path":"...","file":"...",
//    "ok":true,"exitCode":0}
// Video-processor device lines: the driver's requests, every register access
// of a mapped window, and every wait of the clock port:
//   {"kind":"device","pid":P,"op":"open","name":"\\\\.\\KBOBX","ok":B}
//   {"kind":"device","pid":P,"op":"control","code":C,"in":"HEX","outSize":N,
//    "out":"HEX","ok":B}
//   {"kind":"device","pid":P,"op":"close","ok":B}
//   {"kind":"register","pid":P,"op":"read"|"write","window":W,"offset":O,
//    "value":V}
//   {"kind":"sleep","pid":P,"ms":N,"clock":"real"|"virtual"}
#pragma once

#include "platform/sim/registry/registry.h"

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kt::sim {

std::string hexBytes(const void* data, size_t size);

// RFC 3339 UTC text of a moment: "2026-12-15T07:40:01Z", or with the
// microseconds ("2026-12-15T07:40:01.250000Z") when `nanoseconds` is given.
std::string utcTimeText(int64_t unixSeconds, int32_t nanoseconds = -1);

class TraceLog {
public:
    explicit TraceLog(std::string path) : path_(std::move(path)) {}
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    void escape(std::string_view device, int32_t code, int32_t inSize, const void* in,
                int32_t outSize, const void* out, int32_t result);
    void registryWrite(const TraceEvent& event);
    // Any other line: {"kind":KIND,"pid":P} followed by `fields` in order.
    void event(std::string_view kind, const nlohmann::ordered_json& fields);
    void deviceOpen(std::string_view name, bool ok);
    void deviceControl(uint32_t code, const void* in, uint32_t inSize, const void* out,
                       uint32_t outSize, bool ok);
    void deviceClose(bool ok);
    void registerAccess(bool write, uint32_t window, uint32_t offset, uint32_t value);
    void sleep(uint32_t milliseconds, bool isVirtual);

private:
    // One write() per line with O_APPEND, so lines of concurrent processes
    // never interleave.
    void append(const std::string& line);

    std::string path_;
    std::mutex mutex_;
    int fd_ = -1;
};

} // namespace kt::sim
