/*
 * Writes a log of driver, registry, register and sleep activity, one JSON object per line. Each
 * method builds a complete line, with the process id in it and binary buffers as hex text, and
 * hands it to append, which alone opens and writes the file. Logging never reports failure to its
 * caller: a line that cannot be written is dropped.
 */
#include "platform/sim/trace.h"

#include "platform/sim/atomic_file.h"
#include "platform/sim/escape_codes.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace kt::sim {

// Two lowercase digits per byte, high half first: 0xA7 becomes "a7". With size 0 the pointer is
// not touched, so null is allowed then.
std::string hexBytes(const void* data, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(2 * size, '0');
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
    return text;
}

TraceLog::~TraceLog() {
    if (fd_ >= 0)
        close(fd_);
}

void TraceLog::escape(std::string_view device, int32_t code, int32_t inSize, const void* in,
                      int32_t outSize, const void* out, int32_t result) {
    // A null buffer or a size of zero or less is logged as empty hex, and hexBytes never sees a
    // negative size turned into a huge one.
    const size_t inBytes = in != nullptr && inSize > 0 ? size_t(inSize) : 0;
    const size_t outBytes = out != nullptr && outSize > 0 ? size_t(outSize) : 0;
    // ordered_json keeps the keys in the order written here; the plain json type would sort them.
    nlohmann::ordered_json line{
        {"kind", "escape"}, {"pid", getpid()}, {"device", device}, {"code", code}};
    // The subfunction is the second 32-bit word, bytes 4 to 7, so shorter requests get no "sub".
    // It is copied out because the buffer may not be aligned.
    if (escapes::hasSubfunction(code) && inBytes >= 8) {
        uint32_t subfunction;
        std::memcpy(&subfunction, static_cast<const uint8_t*>(in) + 4, 4);
        line["sub"] = subfunction;
    }
    line["in"] = hexBytes(in, inBytes);
    line["outSize"] = outSize;
    line["out"] = hexBytes(out, outBytes);
    line["ret"] = result;
    // Invalid UTF-8 in the device name is replaced; by default dump would throw on it.
    append(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

void TraceLog::registryWrite(const TraceEvent& event) {
    const bool isCreate = event.kind == TraceEvent::Kind::CreateKey;
    nlohmann::ordered_json line{{"kind", "registry"},
                                {"pid", getpid()},
                                {"op", isCreate ? "createKey" : "setValue"},
                                {"key", event.keyPath}};
    // Creating a key has no value, so those lines end after "key".
    if (!isCreate) {
        line["name"] = event.valueName;
        line["type"] = event.type;
        line["data"] = hexBytes(event.data.data(), event.data.size());
    }
    // Names come from callers and may hold any byte; keep the line valid JSON.
    append(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

void TraceLog::event(std::string_view kind, const nlohmann::ordered_json& fields) {
    nlohmann::ordered_json line{{"kind", kind}, {"pid", getpid()}};
    // Fields follow kind and pid; a field that reuses one of those names overwrites its value.
    for (const auto& [name, value] : fields.items())
        line[name] = value;
    append(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

void TraceLog::deviceOpen(std::string_view name, bool ok) {
    const nlohmann::ordered_json line{
        {"kind", "device"}, {"pid", getpid()}, {"op", "open"}, {"name", name}, {"ok", ok}};
    append(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

void TraceLog::deviceControl(uint32_t code, const void* in, uint32_t inSize, const void* out,
                             uint32_t outSize, bool ok) {
    const nlohmann::ordered_json line{{"kind", "device"},
                                      {"pid", getpid()},
                                      {"op", "control"},
                                      {"code", code},
                                      {"in", hexBytes(in, in != nullptr ? inSize : 0)},
                                      {"outSize", outSize},
                                      {"out", hexBytes(out, out != nullptr ? outSize : 0)},
                                      {"ok", ok}};
    // The strings here are literals and hex digits, hence valid UTF-8, and the plain dump cannot
    // throw over them.
    append(line.dump() + "\n");
}

void TraceLog::deviceClose(bool ok) {
    const nlohmann::ordered_json line{
        {"kind", "device"}, {"pid", getpid()}, {"op", "close"}, {"ok", ok}};
    append(line.dump() + "\n");
}

void TraceLog::registerAccess(bool write, uint32_t window, uint32_t offset, uint32_t value) {
    // Formatted by hand: a register line is written per access of a whole
    // configuration load.
    char line[160];
    // The longest possible line is 110 characters (64 fixed, 11 for the pid, 5 for the operation
    // and 3 times 10 digits), so it fits the buffer and length is the true text length.
    const int length =
        std::snprintf(line, sizeof line,
                      "{\"kind\":\"register\",\"pid\":%d,\"op\":\"%s\",\"window\":%u,"
                      "\"offset\":%u,\"value\":%u}\n",
                      int(getpid()), write ? "write" : "read", window, offset, value);
    append(std::string(line, size_t(length)));
}

void TraceLog::sleep(uint32_t milliseconds, bool isVirtual) {
    const nlohmann::ordered_json line{{"kind", "sleep"},
                                      {"pid", getpid()},
                                      {"ms", milliseconds},
                                      {"clock", isVirtual ? "virtual" : "real"}};
    append(line.dump() + "\n");
}

void TraceLog::append(const std::string& line) {
    // Covers opening, writing and closing, so threads sharing this log cannot open the file twice
    // or use a descriptor another has just closed.
    std::lock_guard lock(mutex_);
    // Opened on the first line. If that fails, fd_ stays negative and the next line tries again.
    if (fd_ < 0)
        fd_ = openRegularFile(path_, O_WRONLY | O_APPEND | O_CREAT); // never a FIFO
    if (fd_ >= 0 && write(fd_, line.data(), line.size()) < 0) {
        close(fd_); // the file may have been removed; reopen on the next line
        fd_ = -1;
    }
}

} // namespace kt::sim
