/*
 * Turns what happens on a simulated machine into JSON lines and appends them to one trace file.
 * Nearly every recording method starts an ordered JSON object with recordStart, adds its own
 * fields in the order they are to be read, renders it with lineOf and hands the text to append,
 * which holds the mutex while it opens and writes the file. registerAccess formats its own text
 * but ends in append too. Nothing here asks whether tracing is switched on: the caller decides
 * that before calling.
 */
#include "platform/sim/machine/trace.h"

#include "platform/sim/base/atomic_file.h"
#include "platform/sim/description/escape_codes.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace kt::sim {

// Two digits per byte, high half first, so the byte 0x2f becomes "2f". With size 0 the pointer is
// not read, which lets callers pass null together with 0.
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

// Any negative `nanoseconds` leaves the fraction out. The division cuts rather than rounds:
// 250000000 gives ".250000" and 999 gives ".000000".
std::string utcTimeText(int64_t unixSeconds, int32_t nanoseconds) {
    const std::time_t time = std::time_t(unixSeconds);
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[40];
    size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    if (nanoseconds >= 0)
        length +=
            size_t(std::snprintf(text + length, sizeof text - length, ".%06d", nanoseconds / 1000));
    return std::string(text, length) + "Z";
}

namespace {

// Every line starts alike: what it records, when, and which process.
nlohmann::ordered_json recordStart(std::string_view kind) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The ordered JSON type keeps fields as inserted, so these three lead and whatever the caller
    // adds follows them.
    return nlohmann::ordered_json{
        {"kind", kind}, {"time", utcTimeText(now.tv_sec, int32_t(now.tv_nsec))}, {"pid", getpid()}};
}

// Names come from callers and may hold any byte; a line stays valid JSON.
std::string lineOf(const nlohmann::ordered_json& record) {
    // An indent of -1 keeps the record on one line, and line breaks inside strings are escaped, so
    // the added newline is the only one. The replace handler substitutes invalid UTF-8, where the
    // default handler would throw.
    return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace

TraceLog::~TraceLog() {
    if (fd_ >= 0)
        close(fd_);
}

void TraceLog::escape(std::string_view device, int32_t code, int32_t inSize, const void* in,
                      int32_t outSize, const void* out, int32_t result) {
    // A null buffer or a size of zero or less counts as no bytes, so a negative size never turns
    // into a huge size_t. The "outSize" field still shows the size as the caller gave it.
    const size_t inBytes = in != nullptr && inSize > 0 ? size_t(inSize) : 0;
    const size_t outBytes = out != nullptr && outSize > 0 ? size_t(outSize) : 0;
    nlohmann::ordered_json line = recordStart("escape");
    line["device"] = device;
    line["code"] = code;
    // The subfunction is the second 32-bit word of the input, bytes 4 to 7, hence the minimum of
    // 8. It is copied out because the buffer need not be aligned.
    if (escapes::hasSubfunction(code) && inBytes >= 8) {
        uint32_t subfunction;
        std::memcpy(&subfunction, static_cast<const uint8_t*>(in) + 4, 4);
        line["subfunction"] = subfunction;
    }
    line["in"] = hexBytes(in, inBytes);
    line["outSize"] = outSize;
    line["out"] = hexBytes(out, outBytes);
    line["result"] = result;
    append(lineOf(line));
}

void TraceLog::registryWrite(const TraceEvent& event) {
    const bool isCreate = event.kind == TraceEvent::Kind::CreateKey;
    nlohmann::ordered_json line = recordStart("registry");
    line["op"] = isCreate ? "createKey" : "setValue";
    line["key"] = event.keyPath;
    if (!isCreate) {
        line["name"] = event.valueName;
        line["type"] = event.type;
        line["data"] = hexBytes(event.data.data(), event.data.size());
    }
    append(lineOf(line));
}

void TraceLog::event(std::string_view kind, const nlohmann::ordered_json& fields) {
    nlohmann::ordered_json line = recordStart(kind);
    // A field named like one of the leading three replaces that value in place instead of adding a
    // second one.
    for (const auto& [name, value] : fields.items())
        line[name] = value;
    append(lineOf(line));
}

void TraceLog::deviceOpen(std::string_view name, bool ok) {
    nlohmann::ordered_json line = recordStart("device");
    line["op"] = "open";
    line["name"] = name;
    line["ok"] = ok;
    append(lineOf(line));
}

void TraceLog::deviceControl(uint32_t code, const void* in, uint32_t inSize, const void* out,
                             uint32_t outSize, bool ok) {
    nlohmann::ordered_json line = recordStart("device");
    line["op"] = "control";
    line["code"] = code;
    line["in"] = hexBytes(in, in != nullptr ? inSize : 0);
    line["outSize"] = outSize;
    line["out"] = hexBytes(out, out != nullptr ? outSize : 0);
    line["ok"] = ok;
    append(lineOf(line));
}

void TraceLog::deviceClose(bool ok) {
    nlohmann::ordered_json line = recordStart("device");
    line["op"] = "close";
    line["ok"] = ok;
    append(lineOf(line));
}

void TraceLog::registerAccess(bool write, uint32_t window, uint32_t offset, uint32_t value) {
    // Formatted by hand, as recordStart would: a register line is written per
    // access of a whole configuration load.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Only numbers, the time and fixed words go in, so nothing needs escaping. With ten-digit
    // numbers the line stays below 150 characters; `length` is used unchecked below, so added
    // fields must still fit the buffer.
    char line[200];
    const int length =
        std::snprintf(line, sizeof line,
                      "{\"kind\":\"register\",\"time\":\"%s\",\"pid\":%d,\"op\":\"%s\","
                      "\"window\":%u,\"offset\":%u,\"value\":%u}\n",
                      utcTimeText(now.tv_sec, int32_t(now.tv_nsec)).c_str(), int(getpid()),
                      write ? "write" : "read", window, offset, value);
    append(std::string(line, size_t(length)));
}

void TraceLog::sleep(uint32_t milliseconds, bool isVirtual) {
    nlohmann::ordered_json line = recordStart("sleep");
    line["ms"] = milliseconds;
    line["clock"] = isVirtual ? "virtual" : "real";
    append(lineOf(line));
}

void TraceLog::append(const std::string& line) {
    std::lock_guard lock(mutex_);
    // The file is opened by the first line, not by the constructor. If opening fails, this line is
    // dropped silently and the next one tries again.
    if (fd_ < 0)
        fd_ = openRegularFile(path_, O_WRONLY | O_APPEND | O_CREAT); // never a FIFO
    if (fd_ >= 0 && write(fd_, line.data(), line.size()) < 0) {
        close(fd_); // the file may have been removed; reopen on the next line
        fd_ = -1;
    }
}

} // namespace kt::sim
