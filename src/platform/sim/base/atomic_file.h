// Whole-file reads and crash-safe whole-file writes. A write goes to a
// temporary file in the same directory, is flushed to disk and then renamed
// over the target, so a reader (or a process killed mid-write) sees either
// the old content or the new, never a mixture.
#pragma once

#include "platform/sim/base/status.h"

#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kt::sim {

// Opens `path` only when it is a regular file (never blocking on a FIFO or
// reading a device); -1 with errno set otherwise (EINVAL for a file of
// another type).
int openRegularFile(const std::string& path, int flags, mode_t mode = 0644);

// Reads a regular file of at most `limit` bytes; a larger file is refused
// rather than read, so a runaway file cannot exhaust memory.
inline constexpr size_t kReadLimit = size_t(1) << 20;
Status readWholeFile(const std::string& path, std::string& content, size_t limit = kReadLimit);

Status writeFileAtomically(const std::string& path, std::string_view content);

// Makes the open file `bytes` long with the disk space behind every byte
// reserved, for a file written through a mapping: a file only lengthened has
// holes, and a store into a hole that a full disk cannot fill kills the
// process with SIGBUS. False with errno set (ENOSPC on a full disk).
bool reserveFileSpace(int fd, size_t bytes);

// Renames `from` to `to` and flushes the directory entry to disk.
Status renameDurably(const std::string& from, const std::string& to);

// A temporary name beside `path`, unique within the machine:
// path + ".tmp." + process id + "." + counter.
std::string temporaryPathBeside(const std::string& path);

// The process that wrote `name` when it is a temporary name this sim makes
// for one of `targets` (target + ".tmp." + pid + "." + counter); 0 for any
// other name, so a user's own "*.tmp.*" files are never taken for ours.
pid_t temporaryWriter(std::string_view name, std::span<const std::string_view> targets);

// Removes the temporary files of `targets` in `directory` that a process
// left behind when it died mid-write (their process no longer runs).
void removeStaleTemporaries(const std::string& directory,
                            std::span<const std::string_view> targets);

} // namespace kt::sim
