/*
 * Reads whole files and replaces whole files through a temporary one, turning POSIX errors into a
 * Status. writeFileAtomically takes a name from temporaryPathBeside, fills and flushes that file,
 * then hands it to renameDurably. The process id placed in the temporary name is what
 * removeStaleTemporaries later reads back through writerOf to find the leftovers of ended
 * processes.
 */
#include "platform/sim/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace kt::sim {
namespace {

// Reads errno, so it has to be called before anything else, such as close(), can change it.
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
    // write() may take only part of the content, so the loop drops what was taken and goes on with
    // the rest. Zero progress counts as failure rather than looping for ever.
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

// The process id inside a temporary name, or 0 when the name is not one.
pid_t writerOf(std::string_view name) {
    // The last mark counts, as the target's own name may contain one: "a.tmp.7.tmp.42.3" gives 42,
    // the digits ending at the next dot.
    const size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos)
        return 0;
    pid_t pid = 0;
    for (size_t i = mark + kTemporaryMark.size(); i < name.size() && name[i] != '.'; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

} // namespace

void removeStaleTemporaries(const std::string& directory) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        const pid_t writer = writerOf(entry->d_name);
        // Signal 0 only tests whether the process exists. Just ESRCH proves it gone; EPERM means
        // it runs under another user, and its file stays.
        if (writer > 0 && kill(writer, 0) != 0 && errno == ESRCH)
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

Status readWholeFile(const std::string& path, std::string& content) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failure(path, "cannot read");
    content.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const Status status = failure(path, "cannot read");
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
    const int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd); // the rename itself survives a crash
        close(dirFd);
    }
    return Status::success();
}

Status writeFileAtomically(const std::string& path, std::string_view content) {
    const std::string temporary = temporaryPathBeside(path);
    // O_EXCL refuses a name that already exists, so a file left by an earlier process with the
    // same id is not overwritten.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return failure(temporary, "cannot create");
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

} // namespace kt::sim
