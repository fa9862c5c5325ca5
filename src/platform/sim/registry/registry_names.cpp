#include "platform/sim/registry/registry_names.h"

#include "platform/sim/registry/sqlite_registry.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace kt::sim {
namespace {

// Every Windows-1252 character folded to one case, so that two characters
// fold alike exactly when their Unicode upper cases are equal: A-Z, the
// accented capitals 0xC0-0xDE but the multiplication sign 0xD7, and the four
// capitals whose small letters sit elsewhere in the code page. Folding to
// small letters keeps ASCII names in SQLite's own NOCASE order, so indexes
// built before stay valid for them.
constexpr std::array<uint8_t, 256> kFolded = [] {
    std::array<uint8_t, 256> folded{};
    for (size_t c = 0; c < folded.size(); ++c)
        folded[c] = static_cast<uint8_t>(c);
    for (size_t c = 'A'; c <= 'Z'; ++c)
        folded[c] = static_cast<uint8_t>(c + 0x20);
    for (size_t c = 0xC0; c <= 0xDE; ++c) {
        if (c != 0xD7)
            folded[c] = static_cast<uint8_t>(c + 0x20);
    }
    folded[0x8A] = 0x9A; // S with caron
    folded[0x8C] = 0x9C; // OE
    folded[0x8E] = 0x9E; // Z with caron
    folded[0x9F] = 0xFF; // Y with diaeresis
    return folded;
}();

int collate(void*, int lengthA, const void* a, int lengthB, const void* b) {
    return compareNames({static_cast<const char*>(a), static_cast<size_t>(lengthA)},
                        {static_cast<const char*>(b), static_cast<size_t>(lengthB)});
}

} // namespace

int32_t parseSubkeyPath(std::string_view path, std::string& subkey) {
    if (path.starts_with('\\'))
        return regstatus::kBadPathname;
    std::string normalized;
    normalized.reserve(path.size());
    while (!path.empty()) {
        const size_t cut = std::min(path.find('\\'), path.size());
        if (cut > kMaxKeyNameLength)
            return kt::platform::reg::kInvalidParameter;
        if (cut > 0) {
            if (!normalized.empty())
                normalized += '\\';
            normalized += path.substr(0, cut);
        }
        path.remove_prefix(std::min(cut + 1, path.size()));
    }
    subkey = std::move(normalized);
    return kt::platform::reg::kSuccess;
}

std::string_view withoutRootKey(std::string_view path) {
    for (std::string_view root :
         {std::string_view("HKEY_LOCAL_MACHINE"), std::string_view("HKLM")}) {
        if (path.size() < root.size() || compareNames(path.substr(0, root.size()), root) != 0)
            continue;
        if (path.size() == root.size())
            return {};
        if (path[root.size()] == '\\')
            return path.substr(root.size() + 1);
    }
    return path;
}

int compareNames(std::string_view a, std::string_view b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const int difference =
            kFolded[static_cast<uint8_t>(a[i])] - kFolded[static_cast<uint8_t>(b[i])];
        if (difference != 0)
            return difference;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int useWindowsNameCollation(sqlite3* db) {
    return sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, collate, nullptr);
}

} // namespace kt::sim
