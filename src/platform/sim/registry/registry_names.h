// How Windows reads a registry key path and compares key and value names,
// which the simulated registry follows. Names are bytes of the ANSI code page
// (Windows-1252, as on a Western-European system), since the port passes the
// A functions' strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;

namespace kt::sim {

constexpr size_t kMaxKeyNameLength = 255;     // one component of a key path
constexpr size_t kMaxValueNameLength = 16383; // a value name

// Reads a subkey path below HKEY_LOCAL_MACHINE into the form the registry
// stores: its components joined by single backslashes. Windows skips empty
// components ("A\\B" and "A\B\\" are "A\B"; "" is the root), refuses a path
// that starts with a backslash (ERROR_BAD_PATHNAME) and a key name longer
// than kMaxKeyNameLength (ERROR_INVALID_PARAMETER), when opening too.
int32_t parseSubkeyPath(std::string_view path, std::string& subkey);

// A path as people copy it from the library's messages or from regedit:
// "HKEY_LOCAL_MACHINE\SOFTWARE" and "HKLM\SOFTWARE" (the root's name in any
// case) are "SOFTWARE"; the root's name alone is the root, "". Any other
// path is answered as it is.
std::string_view withoutRootKey(std::string_view path);

// Compares two names the way Windows does: equal when their characters
// convert to the same upper case, which also folds the letters of the code
// page beyond ASCII ("Nam\xe9" equals "NAM\xc9"); "\xdf" has no single
// upper-case letter and stays itself. < 0, 0 or > 0 like memcmp.
int compareNames(std::string_view a, std::string_view b);

// Makes the connection's NOCASE collation compare like compareNames, so that
// every name column of the registry's tables and its indexes uses it. ASCII
// names keep SQLite's own NOCASE order, so files made before need no new
// index unless they hold names beyond ASCII. An SQLite result code.
int useWindowsNameCollation(sqlite3* db);

} // namespace kt::sim
