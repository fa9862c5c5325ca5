/*
 * Drives a registry port through a fixed list of steps and writes down what the calls answered,
 * without judging it, so that backends can be compared by their text. The step functions share one
 * Scenario, which keeps open handles by name and collects the lines. Their order matters: keySteps
 * makes the key A\B\C that handleSteps opens again, valueSteps opens the handle "v" that nameSteps
 * goes on using, and the later steps read the "Dword" value stored there.
 */
#include "registry_scenario.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kt::test {
namespace {

namespace reg = kt::platform::reg;
using kt::platform::RegistryKey;

using reg::kGenericRead, reg::kGenericWrite, reg::kKeyAllAccess, reg::kMaximumAllowed;
// Win32's numbers for REG_EXPAND_SZ and REG_MULTI_SZ.
constexpr uint32_t kTypeExpandSz = 2;
constexpr uint32_t kTypeMultiSz = 7;

// What a call found in its outputs before it ran, so a line shows whether
// the call wrote them.
constexpr uint32_t kTypeSentinel = 0x99;
// Buffer bytes the call left alone show as aa, which tells how far it wrote.
constexpr uint8_t kDataSentinel = 0xAA;
// Lets keyText tell a key the call left alone from one it set to null.
const RegistryKey kKeySentinel = reinterpret_cast<RegistryKey>(uintptr_t{0x5EED0});

// Keeps lines short: a 64-byte buffer shows its first 16 bytes and then "..", while a 16-byte
// buffer is shown whole.
constexpr size_t kMaxBytesShown = 16;

const std::string kBase = "Software\\KtRegistryScenario";

std::string under(std::string_view path) {
    return kBase + "\\" + std::string(path);
}

// A read: which outputs are passed, and how large the buffer is.
struct Read {
    // A false flag passes a null pointer for that output and leaves it out of the line.
    bool type = true;
    bool data = true;
    bool size = true;
    // Kept apart from sizeIn so that a step can claim less room than there is. With a 64-byte
    // buffer and a claim of 4, a write past the fourth byte lands in real memory and shows up in
    // the line.
    uint32_t bufferSize = 16;
    uint32_t sizeIn = 16; // *size before the call
};

// The size starts at 0x77, unlike the small sizes stored here, so a size the call did not write
// stands out as 119.
constexpr Read kProbe{true, false, true, 0, 0x77}; // type and size, no buffer

class Scenario {
public:
    Scenario(kt::platform::RegistryPort& registry, const RegistryScenarioOptions& options)
        : registry_(registry), options_(options) {}

    std::string lines() const { return lines_; }

    // Opens or creates `path`; on success the handle is kept as `handle`.
    void open(const char* step, const std::string& handle, const char* path, uint32_t access) {
        RegistryKey key = kKeySentinel;
        const int32_t status = registry_.openKey(path, access, &key);
        keep(handle, status, key);
        line(step, status, " key=" + keyText(key));
    }
    // For paths built as strings. The const char* form is needed beside it because a std::string
    // can't stand for a null path.
    void open(const char* step, const std::string& handle, const std::string& path,
              uint32_t access) {
        open(step, handle, path.c_str(), access);
    }
    void create(const char* step, const std::string& handle, const char* path, uint32_t access) {
        RegistryKey key = kKeySentinel;
        const int32_t status = registry_.createKey(path, access, &key);
        keep(handle, status, key);
        line(step, status, " key=" + keyText(key));
    }
    void create(const char* step, const std::string& handle, const std::string& path,
                uint32_t access) {
        create(step, handle, path.c_str(), access);
    }

    // Closes the handle; it stays known by name, so later steps can use it stale.
    void close(const char* step, const std::string& handle) {
        // Looking up a name that was never kept adds it with a null key; handleSteps uses the name
        // "none" to get a null handle this way.
        line(step, registry_.closeKey(handles_[handle]), "");
    }
    void closeQuietly(const std::string& handle) {
        registry_.closeKey(handles_[handle]);
        // Forgetting the name means that a later failed open under it leaves a null handle, not
        // this closed one.
        handles_.erase(handle);
    }

    void set(const char* step, const std::string& handle, const char* name, uint32_t type,
             const void* data, uint32_t count) {
        line(step, registry_.setValue(handles_[handle], name, type, data, count), "");
    }
    // Empty bytes give a count of 0, with a data pointer that may be null.
    void set(const char* step, const std::string& handle, const std::string& name, uint32_t type,
             const std::vector<uint8_t>& bytes) {
        set(step, handle, name.c_str(), type, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

    void query(const char* step, const std::string& handle, const char* name, const Read& read) {
        uint32_t type = kTypeSentinel;
        uint32_t size = read.sizeIn;
        std::vector<uint8_t> buffer(read.bufferSize, kDataSentinel);
        const int32_t status =
            registry_.queryValue(handles_[handle], name, read.type ? &type : nullptr,
                                 read.data ? buffer.data() : nullptr, read.size ? &size : nullptr);
        std::string outputs;
        if (read.type)
            outputs += " type=" + number(type);
        if (read.size)
            outputs += " size=" + number(size);
        // Shows the buffer beyond the reported size too, so a NUL added after the value, or bytes
        // left at aa, can be seen.
        if (read.data && !buffer.empty())
            outputs += " data=" + hex(buffer);
        line(step, status, outputs);
    }
    void query(const char* step, const std::string& handle, const std::string& name,
               const Read& read) {
        query(step, handle, name.c_str(), read);
    }

    // Null pointers where the call needs memory: Windows may crash on them.
    void openWithoutKey(const char* step, const std::string& path) {
        // The lambda delays the call, so that unsafe can leave it out.
        unsafe(step, [&] { return registry_.openKey(path.c_str(), reg::kKeyRead, nullptr); });
    }
    void createWithoutKey(const char* step, const std::string& path) {
        unsafe(step, [&] { return registry_.createKey(path.c_str(), reg::kKeyRead, nullptr); });
    }
    void setWithoutData(const char* step, const std::string& handle, uint32_t count) {
        unsafe(step, [&] {
            return registry_.setValue(handles_[handle], "NoData", reg::kTypeBinary, nullptr, count);
        });
    }

    void closeAll() {
        for (const auto& [name, key] : handles_)
            registry_.closeKey(key);
        handles_.clear();
    }

    // A status of 0 without outputs gives, for example, "close-once: rc=0". Statuses are printed
    // as plain numbers, so backends must agree on the exact code to match.
    void line(const char* step, int32_t status, const std::string& outputs) {
        lines_ += std::string(step) + ": rc=" + std::to_string(status) + outputs + "\n";
    }

private:
    // Borrowed, so the port must outlive the scenario; the options are copied.
    kt::platform::RegistryPort& registry_;
    RegistryScenarioOptions options_;
    std::map<std::string, RegistryKey> handles_;
    std::string lines_;

    // Takes the step as a callable so that nothing runs when it is skipped. A line is added either
    // way, which keeps the lines of two runs in step even if their options differ.
    template <class Call> void unsafe(const char* step, Call&& call) {
        if (options_.skipStepsThatCrashTheSystem)
            lines_ += std::string(step) + ": not run (the system may crash)\n";
        else
            line(step, call(), "");
    }

    // Decides who owns a newly opened key. Under a name it is stored, after closing the one it
    // replaces; with an empty name the step was just a trial and the key is closed at once. On
    // failure the map is left as it was, so an older handle under that name remains.
    void keep(const std::string& handle, int32_t status, RegistryKey key) {
        if (status == reg::kSuccess && !handle.empty()) {
            if (handles_.count(handle))
                registry_.closeKey(handles_[handle]);
            handles_[handle] = key;
        } else if (status == reg::kSuccess) {
            registry_.closeKey(key);
        }
    }

    static std::string keyText(RegistryKey key) {
        if (key == nullptr)
            return "null";
        // Prints a word and not the value, since handle values can differ between runs and would
        // make equal results look different.
        return key == kKeySentinel ? "unchanged" : "handle";
    }
    // An untouched type prints as "unchanged". A size starts from the step's sizeIn instead, so an
    // untouched size prints as that number.
    static std::string number(uint32_t value) {
        if (value == kTypeSentinel)
            return "unchanged";
        return std::to_string(value);
    }
    static std::string hex(const std::vector<uint8_t>& bytes) {
        std::string text;
        for (size_t i = 0; i < bytes.size() && i < kMaxBytesShown; ++i) {
            char digits[4];
            // Two digits and the closing NUL fit in the array; the bytes 0x61 and 0x00 come out as
            // "61.00".
            std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
            text += (i ? "." : "") + std::string(digits);
        }
        return bytes.size() > kMaxBytesShown ? text + ".." : text;
    }
};

// Lays out the low byte first whatever the host's byte order: 0x3F000000 becomes 00 00 00 3f.
std::vector<uint8_t> dword(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// Opening and creating keys: missing keys, parents, case, path forms, lengths.
void keySteps(Scenario& s) {
    const uint32_t rw = reg::kKeyRead | reg::kKeyWrite;
    s.open("open-missing-key", "", under("Missing"), reg::kKeyRead);
    // None of A, B and C exists yet, so the two opens that follow show whether the parents were
    // made along with the child.
    s.create("create-makes-parents", "abc", under("A\\B\\C"), rw);
    s.open("open-created-parent", "", under("A"), reg::kKeyRead);
    s.open("open-created-child", "", under("A\\B\\C"), reg::kKeyRead);
    s.open("open-other-case", "", "SOFTWARE\\ktregistryscenario\\a\\B\\c", reg::kKeyRead);
    // Stored through the first handle before the same key is created again in other case; the
    // query through "abc2" then shows whether the second create kept the value.
    s.set("set-before-create-existing", "abc", "Kept", reg::kTypeDword, dword(7));
    s.create("create-existing-key", "abc2", under("a\\b\\c"), reg::kKeyRead);
    s.query("create-existing-keeps-values", "abc2", "Kept", Read{});

    struct PathCase {
        const char* open;
        const char* create;
        const char* path;
    };
    // These need names of their own, because the table below holds pointers into them and not
    // copies.
    const std::string trailing = under("A\\B\\");
    const std::string trailingTwo = under("A\\B\\\\");
    const std::string doubled = kBase + "\\\\A\\B";
    const std::string leading = "\\" + kBase;
    const PathCase paths[] = {
        {"open-root-null", "create-root-null", nullptr},
        {"open-root-empty", "create-root-empty", ""},
        {"open-trailing-backslash", "create-trailing-backslash", trailing.c_str()},
        {"open-two-trailing-backslashes", "create-two-trailing-backslashes", trailingTwo.c_str()},
        {"open-doubled-backslash", "create-doubled-backslash", doubled.c_str()},
        {"open-leading-backslash", "create-leading-backslash", leading.c_str()},
        {"open-backslash-only", "create-backslash-only", "\\"},
    };
    for (const PathCase& c : paths) {
        // Open comes before create, so its line shows whether the path is found as it stands,
        // before create has had a chance to make anything.
        s.open(c.open, "", c.path, reg::kKeyRead);
        s.create(c.create, "", c.path, reg::kKeyRead);
    }
    // The doubled backslash above led to keys that already existed; D does not, so create has to
    // make it, and the next open looks for it under the plain path.
    s.create("create-doubled-backslash-new", "", kBase + "\\\\D", rw);
    s.open("open-what-doubled-created", "", under("D"), reg::kKeyRead);
    s.open("open-refused-leading-made-nothing", "", under("Leading"), reg::kKeyRead);

    // Key names: 255 characters is the longest component Windows takes. Wine's
    // A functions convert at most 260 characters of path, so the components
    // are measured at the root of HKEY_LOCAL_MACHINE (where Windows itself
    // refuses new keys: these steps are for Wine).
    s.create("create-component-255", "", "K\\" + std::string(255, 'k'), rw);
    s.open("open-component-255", "", "K\\" + std::string(255, 'k'), reg::kKeyRead);
    s.create("create-component-256", "", "K\\" + std::string(256, 'l'), rw);
    // "K\" and 257 characters make a path of 259, still within the 260 that can be converted, so
    // it is the component's length that is tested and not the path's.
    s.create("create-component-257", "", "K\\" + std::string(257, 'm'), rw);
    s.open("open-component-257", "", "K\\" + std::string(257, 'm'), reg::kKeyRead);
    // No earlier step makes Q, so opening it next shows whether a create refused for its last
    // component leaves the parent behind.
    s.create("create-long-component-below-new-parent", "", "Q\\" + std::string(257, 'n'), rw);
    s.open("open-parent-of-refused-long-component", "", "Q", reg::kKeyRead);
    // The base, a backslash and 240 characters make 27 + 1 + 240 = 268: too long as a path, while
    // the component alone stays under 255.
    s.open("open-path-over-260-characters", "", under(std::string(240, 'p')), reg::kKeyRead);
}

// Values keep type and bytes; strings follow the A functions' NUL rules.
void valueSteps(Scenario& s) {
    // Stays open as "v" through nameSteps, so it needs both rights.
    s.create("create-values-key", "v", under("Values"), reg::kKeyRead | reg::kKeyWrite);
    struct ValueCase {
        const char* set;
        const char* read;
        const char* name;
        uint32_t type;
        std::vector<uint8_t> bytes;
    };
    const ValueCase values[] = {
        {"set-sz-with-nul", "read-sz-with-nul", "SzWithNul", reg::kTypeSz, {'a', 'b', 'c', 0}},
        {"set-binary", "read-binary", "Binary", reg::kTypeBinary, {0x00, 0x01, 0xfe, 0xff}},
        {"set-empty-binary", "read-empty-binary", "EmptyBinary", reg::kTypeBinary, {}},
        {"set-dword", "read-dword", "Dword", reg::kTypeDword, dword(0x3F000000)},
        {"set-short-dword", "read-short-dword", "ShortDword", reg::kTypeDword, {0x01, 0x02}},
        {"set-multi-sz", "read-multi-sz", "MultiSz", kTypeMultiSz, {'a', 0, 'b', 0, 0}},
        {"set-expand-sz", "read-expand-sz", "ExpandSz", kTypeExpandSz, {'%', 'x', '%', 0}},
        {"set-odd-type", "read-odd-type", "OddType", 0x12345678, {0x42}},
        {"set-binary-no-nul", "read-binary-no-nul", "BinaryNoNul", reg::kTypeBinary, {'a', 'b'}},
        {"set-sz-empty-count", "read-sz-empty-count", "SzEmpty", reg::kTypeSz, {}},
        {"set-sz-only-nul", "read-sz-only-nul", "SzOnlyNul", reg::kTypeSz, {0}},
    };
    // The default Read has 16 bytes of room, more than any value in the table, so the bytes after
    // the value show whether the read added something.
    for (const ValueCase& c : values) {
        s.set(c.set, "v", c.name, c.type, c.bytes);
        s.query(c.read, "v", c.name, Read{});
    }

    // A string counted without its NUL, where the byte after the count is a NUL.
    static const char abc[] = "abc";
    // The array holds 4 bytes but the count says 3; the size probed next tells whether the NUL
    // after the count was stored as well.
    s.set("set-sz-count-leaves-out-nul", "v", "Sz3", reg::kTypeSz, abc, 3);
    s.query("probe-sz-count-leaves-out-nul", "v", "Sz3", kProbe);
    // Room for exactly the 3 bytes counted, which is one too few if the NUL was stored with them.
    s.query("read-sz-count-leaves-out-nul-3-bytes", "v", "Sz3", Read{true, true, true, 3, 3});
    // The same bytes and count under two other types show whether the treatment of the NUL depends
    // on the type.
    s.set("set-expand-sz-count-leaves-out-nul", "v", "Expand3", kTypeExpandSz, abc, 3);
    s.query("probe-expand-sz-count-leaves-out-nul", "v", "Expand3", kProbe);
    s.set("set-binary-count-leaves-out-nul", "v", "Binary3", reg::kTypeBinary, abc, 3);
    s.query("probe-binary-count-leaves-out-nul", "v", "Binary3", kProbe);
    // ... and where it is not: the string is stored as counted.
    static const char abcd[] = "abcd";
    // Here the byte after the count is 'd', so there is no NUL to pick up.
    s.set("set-sz-unterminated", "v", "SzOpen", reg::kTypeSz, abcd, 3);
    s.query("probe-sz-unterminated", "v", "SzOpen", kProbe);
    // Five spare bytes leave room for a NUL to be added on reading; it would show as 00 where aa
    // stood.
    s.query("read-sz-unterminated-roomy-buffer", "v", "SzOpen", Read{true, true, true, 8, 8});
    // The buffer still has 8 bytes but the call is told 3, so there is no declared room for an
    // added NUL, and a write beyond the claim would be visible.
    s.query("read-sz-unterminated-exact-buffer", "v", "SzOpen", Read{true, true, true, 8, 3});
    static const char multi[] = "a\0bcd";
    // The 4 bytes counted are 'a', NUL, 'b' and 'c', followed by 'd': the first string is closed,
    // while the second and the list are not.
    s.set("set-multi-sz-unterminated", "v", "MultiOpen", kTypeMultiSz, multi, 4);
    s.query("read-multi-sz-unterminated-roomy-buffer", "v", "MultiOpen",
            Read{true, true, true, 8, 8});
    s.set("set-binary-unterminated", "v", "BinaryOpen", reg::kTypeBinary, abcd, 3);
    s.query("read-binary-unterminated-roomy-buffer", "v", "BinaryOpen",
            Read{true, true, true, 8, 8});

    // Setting again replaces type and size.
    const uint8_t matrix[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    s.set("set-dword-before-binary", "v", "PreMatrix", reg::kTypeDword, dword(5));
    // Both type and size differ from the value before it, 8 bytes over 4, so the probe can tell if
    // either was left from the old one.
    s.set("set-binary-over-dword", "v", "PreMatrix", reg::kTypeBinary, matrix, 8);
    s.query("probe-replaced-value", "v", "PreMatrix", kProbe);

    // Buffer sizes around a 5-byte string.
    s.set("set-version", "v", "DriverVersion", reg::kTypeSz, "6.14", 5);
    // For "6.14" with its NUL: no room, one byte short, an exact fit and plenty. The real buffer
    // is 64 bytes each time.
    const uint32_t sizes[] = {0, 4, 5, 64};
    const char* steps[] = {"read-version-buffer-0", "read-version-buffer-4",
                           "read-version-buffer-5", "read-version-buffer-64"};
    for (size_t i = 0; i < 4; ++i)
        s.query(steps[i], "v", "DriverVersion", Read{true, true, true, 64, sizes[i]});
    s.query("read-dword-buffer-3", "v", "Dword", Read{true, true, true, 4, 3});
    s.query("probe-version", "v", "DriverVersion", kProbe);
    s.query("probe-version-no-type", "v", "DriverVersion", Read{false, false, true, 0, 0x77});
    s.query("probe-existence-only", "v", "DriverVersion", Read{false, false, false, 0, 0});
    // A buffer is passed with a null size pointer, so the call can't learn how large it is.
    s.query("read-buffer-without-size", "v", "DriverVersion", Read{true, true, false, 8, 0});

    // A failed query: what Windows leaves in the outputs.
    s.query("read-missing-value", "v", "Missing", Read{true, true, true, 4, 4});
    s.query("probe-missing-value", "v", "Missing", kProbe);
    s.query("probe-missing-value-size-only", "v", "Missing", Read{false, false, true, 0, 0x77});

    // The default value: null and empty names are the same.
    s.set("set-default-by-null", "v", nullptr, reg::kTypeSz, "x", 2);
    s.query("read-default-by-empty", "v", "", Read{});
    s.query("read-default-by-null", "v", nullptr, Read{});
    // With a count of 0 there is nothing to read through the null pointer, so this step runs
    // directly; the same pointer with a count of 4 goes through setWithoutData.
    s.set("set-null-data-empty", "v", "NullEmpty", reg::kTypeBinary, nullptr, 0);
    s.query("probe-null-data-empty", "v", "NullEmpty", kProbe);
}

// Value and key names: Windows limits and case folding beyond ASCII.
void nameSteps(Scenario& s) {
    // Windows allows value names of up to 16383 characters, so this pair lies on either side of
    // the limit.
    const std::string longest(16383, 'n');
    const std::string tooLong(16384, 'o');
    s.set("set-name-16383", "v", longest, reg::kTypeDword, dword(1));
    s.query("read-name-16383", "v", longest, Read{});
    s.set("set-name-16384", "v", tooLong, reg::kTypeDword, dword(1));
    s.query("read-name-16384", "v", tooLong, Read{});

    // The names here are single bytes, read as letters by the code page. In Windows-1252 0xE9 and
    // 0xC9 are the small and capital e with acute, so the first query differs from the stored name
    // in case and the second also lacks the accent.
    s.set("set-accented-name", "v", "Nam\xe9", reg::kTypeDword, dword(0xE9));
    s.query("read-accented-name-upper", "v", "NAM\xc9", Read{});
    s.query("read-accented-name-unaccented", "v", "NAME", Read{});
    // In Windows-1252 these letters lie 0x10 from their capitals, where the accented e lies 0x20
    // away, so folding by a fixed distance would miss them.
    s.set("set-caron-name", "v", "\x9a\x9e", reg::kTypeDword, dword(0x9A));
    s.query("read-caron-name-upper", "v", "\x8a\x8e", Read{});
    // The literal is split because a hex escape takes in every hex digit that follows: written
    // together, the 'e' would become part of the escape.
    s.set("set-sharp-s-name", "v",
          "Stra\xdf"
          "e",
          reg::kTypeDword, dword(0xDF));
    // One character longer than the stored name, so it matches only if the sharp s is widened to
    // two letters.
    s.query("read-sharp-s-as-ss", "v", "STRASSE", Read{});
    // Subtracting 0x20 from 0xFF would give 0xDF, the sharp s; the capital is at 0x9F in
    // Windows-1252.
    s.set("set-y-diaeresis-name", "v", "\xff", reg::kTypeDword, dword(0xFF));
    s.query("read-y-diaeresis-upper", "v", "\x9f", Read{});
    s.create("create-accented-key", "", under("Caf\xe9"), reg::kKeyRead | reg::kKeyWrite);
    s.open("open-accented-key-upper", "", under("CAF\xc9"), reg::kKeyRead);
}

// Access rights of a handle decide between query and set.
void rightsSteps(Scenario& s) {
    struct RightsCase {
        const char* open;
        const char* query;
        const char* set;
        uint32_t access;
    };
    const RightsCase cases[] = {
        {"open-key-read", "query-with-key-read", "set-with-key-read", reg::kKeyRead},
        {"open-key-write", "query-with-key-write", "set-with-key-write", reg::kKeyWrite},
        {"open-read-write", "query-with-read-write", "set-with-read-write",
         reg::kKeyRead | reg::kKeyWrite},
        {"open-generic-read", "query-with-generic-read", "set-with-generic-read", kGenericRead},
        {"open-generic-write", "query-with-generic-write", "set-with-generic-write", kGenericWrite},
        {"open-all-access", "query-with-all-access", "set-with-all-access", kKeyAllAccess},
        {"open-maximum-allowed", "query-with-maximum-allowed", "set-with-maximum-allowed",
         kMaximumAllowed},
        {"open-no-access", "query-with-no-access", "set-with-no-access", 0},
    };
    for (const RightsCase& c : cases) {
        // If the open fails, nothing is kept as "r", and the query and set run on a null handle.
        s.open(c.open, "r", under("Values"), c.access);
        s.query(c.query, "r", "Dword", Read{true, true, true, 4, 4});
        // Writes back the value that valueSteps stored, so a permitted set leaves "Dword" the same
        // for the later cases and for handleSteps.
        s.set(c.set, "r", "Dword", reg::kTypeDword, dword(0x3F000000));
        // Needed in each round: without it a failed open would leave the previous case's handle in
        // place, and the lines would show the wrong rights.
        s.closeQuietly("r");
    }
    // Asks for the same right through create, on a key that already exists.
    s.create("create-maximum-allowed", "m", under("Values"), kMaximumAllowed);
    s.set("set-after-create-maximum-allowed", "m", "Max", reg::kTypeDword, dword(2));
    s.closeQuietly("m");
}

// Handles: closing, stale handles, null pointers.
void handleSteps(Scenario& s) {
    s.open("open-for-close", "c", under("A"), reg::kKeyRead);
    s.close("close-once", "c");
    // The name still holds the old handle value, so this and the query after it pass a closed
    // handle to the port.
    s.close("close-twice", "c");
    s.query("query-closed-handle", "c", "Kept", Read{});
    s.close("close-null-handle", "none");
    s.query("query-null-handle", "none", "Kept", Read{});

    // A closed handle's value may be given to the next key opened.
    s.open("open-stale-first", "stale", under("A\\B\\C"), reg::kKeyRead);
    s.close("close-stale-first", "stale");
    s.open("open-stale-second", "second", under("Values"), reg::kKeyRead);
    // "Dword" is in Values and not in A\B\C, so finding it through the stale handle means that the
    // handle's value now stands for the second key.
    s.query("query-through-stale-handle", "stale", "Dword", Read{});
    s.closeQuietly("second");

    s.openWithoutKey("open-null-out-key", under("A"));
    s.createWithoutKey("create-null-out-key", under("NullOut"));
    // Shows whether the create made the key although it had nowhere to put the handle. If that
    // step was skipped, the key was never asked for.
    s.open("open-what-null-out-created", "", under("NullOut"), reg::kKeyRead);
    s.open("open-for-null-data", "n", under("Values"), reg::kKeyRead | reg::kKeyWrite);
    s.setWithoutData("set-null-data-with-size", "n", 4);
    // Tells whether the refused or skipped set left a value behind.
    s.query("probe-null-data-with-size", "n", "NoData", kProbe);
}

} // namespace

// The keys made here are not deleted at the end, including K and Q, which lie outside the base
// key. A second run on the same registry would find them, and steps such as open-missing-key would
// no longer be the only ones to start from a known state, so use a fresh registry for each run.
std::string runRegistryScenario(kt::platform::RegistryPort& registry,
                                const RegistryScenarioOptions& options) {
    Scenario s(registry, options);
    keySteps(s);
    valueSteps(s);
    nameSteps(s);
    rightsSteps(s);
    handleSteps(s);
    s.closeAll();
    return s.lines();
}

} // namespace kt::test
