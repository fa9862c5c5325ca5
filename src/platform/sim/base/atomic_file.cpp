/*
 * Reads, replaces and preallocates files, accepting only regular ones for reading. readWholeFile
 * goes through openRegularFile, whose EINVAL it turns into a message of its own.
 * writeFileAtomically fills and flushes a temporary file, then renameDurably puts it over the
 * target. Temporary names carry the writer's process id after the target's name; temporaryWriter
 * parses that form strictly, and removeStaleTemporaries deletes a file only when that process no
 * longer exists.
 */
#include "platform/sim/base/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::sim {
namespace {

Status failure(const std::string& path, const char* what) {
    return Status::failure(path + ": " + what + ": " + std::strerror(errno));
}

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        content.remove_prefix(size_t(written));
    }
    return true;
}

constexpr std::string_view kTemporaryMark = ".tmp.";

// A run of decimal digits no greater than `limit`; nothing for anything else.
std::optional<uint64_t> decimal(std::string_view digits, uint64_t limit) {
    if (digits.empty() || digits.size() > 19)
        return std::nullopt;
    uint64_t value = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        value = value * 10 + uint64_t(digit - '0'); // 19 digits cannot overflow 64 bits
    }
    return value <= limit ? std::optional<uint64_t>(value) : std::nullopt;
}

Status tooLarge(const std::string& path, size_t limit) {
    return Status::failure(path + ": larger than " + std::to_string(limit) + " bytes; not read");
}

} // namespace

pid_t temporaryWriter(std::string_view name, std::span<const std::string_view> targets) {
    for (const std::string_view target : targets) {
        if (!name.starts_with(target) || !name.substr(target.size()).starts_with(kTemporaryMark))
            continue;
        // For the target "driver.state", the name "driver.state.tmp.42.3" leaves "42.3" and gives
        // 42. "driver.state.tmp.42" has no counter, and in "driver.state.tmp.42.3.bak" the counter
        // is not all digits, so both give 0.
        const std::string_view rest = name.substr(target.size() + kTemporaryMark.size());
        const size_t dot = rest.find('.');
        if (dot == std::string_view::npos || !decimal(rest.substr(dot + 1), UINT64_MAX))
            return 0;
        // The limit keeps the cast to pid_t from turning negative, which kill() would take as a
        // process group.
        const std::optional<uint64_t> pid =
            decimal(rest.substr(0, dot), uint64_t(std::numeric_limits<pid_t>::max()));
        return pid ? pid_t(*pid) : 0;
    }
    return 0;
}

void removeStaleTemporaries(const std::string& directory,
                            std::span<const std::string_view> targets) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        const pid_t writer = temporaryWriter(entry->d_name, targets);
        // A 0 from temporaryWriter must not reach kill(), where it means the caller's own process
        // group. Just ESRCH proves the writer gone; after EPERM, or when the id is in use again,
        // the file stays.
        if (writer > 0 && kill(writer, 0) != 0 && errno == ESRCH)
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

int openRegularFile(const std::string& path, int flags, mode_t mode) {
    // O_NOFOLLOW: a symbolic link in the file's place is refused, so no file
    // outside the home is ever read, appended to or emptied through it.
    // O_NONBLOCK: opening a FIFO must not wait for its other end; it is
    // refused below. O_TRUNC waits for that check, so only a regular file is
    // ever emptied.
    const bool truncate = (flags & O_TRUNC) != 0;
    const int fd =
        open(path.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        // A link, a directory opened for writing, a FIFO without a reader
        // opened for writing: each is no regular file.
        if (errno == ELOOP || errno == EISDIR || errno == ENXIO)
            errno = EINVAL;
        return -1;
    }
    // The check is made on the open descriptor, so it concerns the very file that was opened even
    // if the path is replaced meanwhile.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    if (truncate && ftruncate(fd, 0) != 0) {
        // close() may change errno, and the caller is to see why ftruncate failed.
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    // Only the open itself needed O_NONBLOCK; the caller gets a descriptor that blocks as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

Status readWholeFile(const std::string& path, std::string& content, size_t limit) {
    const int fd = openRegularFile(path, O_RDONLY);
    if (fd < 0)
        return errno == EINVAL ? Status::failure(path + ": not a regular file; not read")
                               : failure(path, "cannot read");
    content.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Counted while reading, so a file that grows meanwhile is caught too. With a limit of
        // 10000, reads of 8192 and 1808 bytes pass and one byte more fails; content then still
        // holds the earlier reads, so use it only on success.
        if (got < 0 || content.size() + size_t(got) > limit) {
            const Status status = got < 0 ? failure(path, "cannot read") : tooLarge(path, limit);
            close(fd);
            return status;
        }
        if (got == 0)
            break;
        content.append(buffer, size_t(got));
    }
    close(fd);
    return Status::success();
}

std::string temporaryPathBeside(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(++counter);
}

Status renameDurably(const std::string& from, const std::string& to) {
    if (rename(from.c_str(), to.c_str()) != 0)
        return failure(to, "cannot replace");
    const std::string directory = directoryOf(to);
    // The rename has already happened, so a directory that cannot be opened or flushed is not
    // reported as a failure.
    const int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd); // the rename itself survives a crash
        close(dirFd);
    }
    return Status::success();
}

Status writeFileAtomically(const std::string& path, std::string_view content) {
    const std::string temporary = temporaryPathBeside(path);
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return failure(temporary, "cannot create");
    // The data must be on disk before the rename, or a crash could leave the target's name on an
    // incomplete file. The status is built before close(), which may change errno.
    const bool written = writeAll(fd, content) && fsync(fd) == 0;
    const Status status = written ? Status::success() : failure(temporary, "cannot write");
    close(fd);
    if (!status.ok()) {
        unlink(temporary.c_str());
        return status;
    }
    const Status renamed = renameDurably(temporary, path);
    if (!renamed.ok())
        unlink(temporary.c_str());
    return renamed;
}

bool reserveFileSpace(int fd, size_t bytes) {
    int result;
    // posix_fallocate returns its error instead of setting errno, so it is copied there for the
    // caller. A file already longer than this keeps its length.
    while ((result = posix_fallocate(fd, 0, off_t(bytes))) == EINTR) {
    }
    errno = result;
    return result == 0;
}

} // namespace kt::sim
