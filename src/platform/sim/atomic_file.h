// Whole-file reads and crash-safe whole-file writes. A write goes to a
// temporary file in the same directory, is flushed to disk and then renamed
// over the target, so a reader (or a process killed mid-write) sees either
// the old content or the new, never a mixture.
#pragma once

#include "platform/sim/status.h"

#include <string>
#include <string_view>

namespace kt::sim {

Status readWholeFile(const std::string& path, std::string& content);

Status writeFileAtomically(const std::string& path, std::string_view content);

// Renames `from` to `to` and flushes the directory entry to disk.
Status renameDurably(const std::string& from, const std::string& to);

// A temporary name beside `path`, unique within the machine:
// path + ".tmp." + process id + "." + counter.
std::string temporaryPathBeside(const std::string& path);

// Removes the temporary files in `directory` that a process left behind when
// it died mid-write (their process no longer runs).
void removeStaleTemporaries(const std::string& directory);

} // namespace kt::sim
