// The simulated machine's registry: HKEY_LOCAL_MACHINE kept in one SQLite
// file, with the Win32 semantics the library relies on (case-insensitive
// names, typed values stored verbatim, buffer-size rules, access rights,
// status codes). Several processes may use the same file at once.
//
// It answers as Windows does, as tests/registry_scenario measures against the
// Win32 backend under Wine, with two deliberate exceptions, where Windows
// would crash or mislead a test instead of reporting the caller's mistake:
// - Null pointers: a null key out-pointer, or null data with a non-zero
//   size, give ERROR_INVALID_PARAMETER (87). Windows crashes or answers
//   ERROR_NOACCESS (998); no test may take 87 for the system's answer.
// - Handle values are never reused: a closed handle answers
//   ERROR_INVALID_HANDLE (6) for good. Windows gives a closed handle's value
//   to the next key opened, so there a stale handle silently reaches another
//   key; a test that relies on 6 after a close holds on the sim only.
// Where Windows gives no answer a caller may use, the sim gives a safe one,
// and callers must count on neither: a failed open or create leaves the
// out-key null (Windows may leave a failed create's as it was); a create that
// fails makes no key at all (Windows may have made missing parents already);
// a query that answers ERROR_MORE_DATA leaves the buffer as it was (Windows:
// undefined).
#pragma once

#include "seam/platform.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kt::sim {

// Win32 status codes that only the simulated registry answers with.
namespace regstatus {
constexpr int32_t kOutOfMemory = 14;        // ERROR_OUTOFMEMORY
constexpr int32_t kBadPathname = 161;       // ERROR_BAD_PATHNAME
constexpr int32_t kRegistryIoFailed = 1016; // ERROR_REGISTRY_IO_FAILED
constexpr int32_t kKeyDeleted = 1018;       // ERROR_KEY_DELETED
} // namespace regstatus

// Fault switches, asked for on every open, create and set.
struct RegistryFaults {
    // Every open fails with ERROR_FILE_NOT_FOUND, every create and set with
    // ERROR_ACCESS_DENIED. Values of keys opened before still read.
    bool unreachable = false;
    // Opens that ask for any modifying right, every create and every set fail
    // with ERROR_ACCESS_DENIED; reads work.
    bool readOnly = false;
    // The same two refusals for one key and every key below it, checked when
    // a key is opened or created (as an access check is): paths below
    // HKEY_LOCAL_MACHINE, compared without regard to ASCII case.
    std::vector<std::string> unreachableBelow;
    std::vector<std::string> readOnlyBelow;

    bool unreachableAt(std::string_view path) const {
        return unreachable || covers(unreachableBelow, path);
    }
    bool readOnlyAt(std::string_view path) const { return readOnly || covers(readOnlyBelow, path); }
    static bool covers(const std::vector<std::string>& scopes, std::string_view path);
};

// One change that reached the registry through the port.
struct TraceEvent {
    enum class Kind { CreateKey, SetValue };
    Kind kind;
    std::string_view keyPath;   // stored spelling, below HKEY_LOCAL_MACHINE
    std::string_view valueName; // stored spelling; empty for CreateKey
    uint32_t type;              // 0 for CreateKey
    std::span<const uint8_t> data;
};

struct RegistryValue {
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

struct KeyListing {
    std::vector<std::string> subkeys;  // stored spelling, in case-insensitive order
    std::vector<RegistryValue> values; // likewise
};

class SqliteRegistry final : public kt::platform::RegistryPort {
public:
    using FaultSource = std::function<RegistryFaults()>;
    using TraceSink = std::function<void(const TraceEvent&)>;

    enum class Creation {
        Allowed, // a missing file is made, empty
        Refused, // a missing file is an error: it was lost, not new
    };

    // The database file, opened on first use (the directory must exist by
    // then). Opening it only reads it; an empty file gets the schema. Never
    // throws: while the file cannot be used, ok() is false, error() says why
    // (and so does the problem sink), and every call answers
    // regstatus::kRegistryIoFailed. The next call tries again.
    explicit SqliteRegistry(std::filesystem::path dbFile, Creation creation = Creation::Allowed);
    ~SqliteRegistry() override;
    SqliteRegistry(const SqliteRegistry&) = delete;
    SqliteRegistry& operator=(const SqliteRegistry&) = delete;

    // Connects if need be; true when the file is usable.
    bool ok();
    // Why the last connection attempt failed.
    const std::string& error() const { return error_; }
    // True when the file cannot be used because it is no database, or a
    // corrupt one (not for a lock or a permission).
    bool damaged();
    const std::filesystem::path& path() const { return file_; }

    // Set both before the object is shared between threads. The fault source
    // is called without any lock held; the trace sink after the change is
    // committed, also without a lock, so either may use this registry.
    void setFaultSource(FaultSource source) { faults_ = std::move(source); }
    void setTraceSink(TraceSink sink) { trace_ = std::move(sink); }
    // Told each failure to open the file, with the registry's lock held.
    using ProblemSink = std::function<void(const std::string&)>;
    void setProblemSink(ProblemSink sink) { problems_ = std::move(sink); }

    // The port. Paths are relative to HKEY_LOCAL_MACHINE: null or "" is the
    // root, repeated and trailing backslashes are skipped, a leading backslash
    // gives ERROR_BAD_PATHNAME and a key name longer than 255 characters
    // ERROR_INVALID_PARAMETER (registry_names.h). On failure *key is null. Values follow the A
    // functions' string and output rules (value_rules.h); a value name longer than 16,383
    // characters cannot be set (ERROR_INVALID_PARAMETER).
    int32_t openKey(const char* path, uint32_t access,
                    kt::platform::RegistryKey* key) noexcept override;
    int32_t createKey(const char* path, uint32_t access,
                      kt::platform::RegistryKey* key) noexcept override;
    int32_t queryValue(kt::platform::RegistryKey key, const char* name, uint32_t* type, void* data,
                       uint32_t* size) noexcept override;
    int32_t setValue(kt::platform::RegistryKey key, const char* name, uint32_t type,
                     const void* data, uint32_t size) noexcept override;
    int32_t closeKey(kt::platform::RegistryKey key) noexcept override;

    // Administration, for the sim's tool, machine creation and tests. These
    // bypass faults, access rights and the trace: they are the operator's
    // hand on the machine, not the library's. Paths follow the port's rules;
    // results are the same Win32 status codes.
    int32_t listKey(std::string_view path, KeyListing& listing);
    int32_t getValue(std::string_view path, std::string_view name, RegistryValue& value);
    // Creates the key and its missing parents, then sets the value.
    int32_t seedValue(std::string_view path, std::string_view name, uint32_t type,
                      std::span<const uint8_t> data);
    // Creates the key and its missing parents.
    int32_t seedKey(std::string_view path);
    int32_t deleteValue(std::string_view path, std::string_view name);
    // Deletes the key with all its subkeys and values; the root is refused.
    int32_t deleteKey(std::string_view path);

private:
    struct Store;

    std::filesystem::path file_;
    Creation creation_;
    std::mutex mutex_;             // guards everything below
    std::unique_ptr<Store> store_; // null until connected
    std::string error_;
    bool damaged_ = false;
    FaultSource faults_;
    TraceSink trace_;
    ProblemSink problems_;

    bool connect();
    template <class Body> int32_t administer(std::string_view path, Body&& body);
    RegistryFaults currentFaults() const;
    void emit(const TraceEvent& event) const noexcept;
    // The checks open and create share: an out-handle to reset, a usable
    // database and a well-formed path, which lands in `subkey` as stored.
    int32_t startKeyRequest(const char* path, kt::platform::RegistryKey* key,
                            std::string& subkey) const;
    int32_t open(const char* path, uint32_t access, kt::platform::RegistryKey* key);
    int32_t create(const char* path, uint32_t access, kt::platform::RegistryKey* key);
    int32_t set(kt::platform::RegistryKey key, const char* name, uint32_t type, const void* data,
                uint32_t size);
};

} // namespace kt::sim
