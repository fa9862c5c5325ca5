// The trace: when switched on, every escape and every registry write is
// appended to <home>/trace.jsonl as one JSON line. Escape lines:
//   {"kind":"escape","pid":P,"device":"\\\\.\\DISPLAY1","code":C,"sub":S,
//    "in":"HEX","outSize":N,"out":"HEX","ret":R}
// ("sub" only for 0x7306 and 0x6000060 requests of at least 8 bytes; "out" is
// the output buffer after the call). Registry lines:
//   {"kind":"registry","pid":P,"op":"createKey"|"setValue","key":"...",
//    "name":"...","type":T,"data":"HEX"}
// Display mode changes (ChangeDisplaySettingsEx, tests included):
//   {"kind":"display","pid":P,"op":"change","device":"...","flags":F,
//    "fields":D,"width":W,"height":H,"bitsPerPel":B,"frequency":R,"x":X,
//    "y":Y,"ret":R}
#pragma once

#include "platform/platform.h"
#include "platform/sim/registry.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace kt::sim {

std::string hexBytes(const void* data, size_t size);

class TraceLog {
public:
    explicit TraceLog(std::string path) : path_(std::move(path)) {}
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    void escape(std::string_view device, int32_t code, int32_t inSize, const void* in,
                int32_t outSize, const void* out, int32_t result);
    void registryWrite(const TraceEvent& event);
    void displayChange(std::string_view device, uint32_t flags,
                       const platform::DisplayModeRecord& mode, int32_t result);

private:
    // One write() per line with O_APPEND, so lines of concurrent processes
    // never interleave.
    void append(const std::string& line);

    std::string path_;
    std::mutex mutex_;
    int fd_ = -1;
};

} // namespace kt::sim
