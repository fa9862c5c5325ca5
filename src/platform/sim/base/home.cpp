/*
 * Finds a simulated machine's home directory, creates it, and coordinates the processes that share
 * it. findHome picks the path from the environment; makeDirectories and keepDamaged work on what
 * lies on disk. The lock file serves two purposes: HomeLock holds an flock on it, and its first
 * eight bytes are a counter that mapGeneration maps into memory. A process that changes the
 * machine takes HomeLock, writes, then calls bumpMachineGeneration; others see the new count
 * through MachineGeneration::load.
 */
#include "platform/sim/base/home.h"

#include "platform/sim/base/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::sim {
namespace {

const char* nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

bool absolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// HOME, else the password database's home directory; only absolute ones.
const char* userHome() {
    if (const char* home = nonEmptyEnv("HOME"); absolute(home))
        return home;
    // Reached when HOME is unset, empty or relative. The entry lives in storage that a later
    // lookup may overwrite, so findHome copies the path at once.
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && absolute(entry->pw_dir))
        return entry->pw_dir;
    return nullptr;
}

// A home the process can read but not change.
bool readOnlyError(int error) {
    return error == EACCES || error == EROFS || error == EPERM;
}

} // namespace

Status findHome(std::string& home) {
    if (const char* explicitHome = nonEmptyEnv("KTSIM_HOME")) {
        home = explicitHome;
        return Status::success();
    }
    // A relative XDG_STATE_HOME is invalid and ignored, as the XDG rules say.
    if (const char* state = nonEmptyEnv("XDG_STATE_HOME"); absolute(state)) {
        home = std::string(state) + "/ktsim";
        return Status::success();
    }
    if (const char* user = userHome()) {
        home = std::string(user) + "/.local/state/ktsim";
        return Status::success();
    }
    home.clear();
    return Status::failure("no home for the simulated machine: neither HOME nor the password "
                           "database gives an absolute home directory; set KTSIM_HOME");
}

std::string resolveHomePath() {
    std::string home;
    findHome(home);
    return home;
}

std::string homeFilePath(std::string_view home, std::string_view file) {
    std::string path(home);
    if (path.empty() || path.back() != '/')
        path += '/';
    path += file;
    return path;
}

Status makeDirectories(const std::string& path) {
    // Starting at 1 skips a leading slash: "/a/b" tries "/a", then "/a/b". EEXIST is passed over
    // although a plain file causes it too, hence the stat of the whole path afterwards.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            return Status::failure(prefix + ": cannot create directory: " + std::strerror(errno));
        if (slash == std::string::npos)
            break;
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Status::failure(path + ": not a directory");
    return Status::success();
}

Status keepDamaged(const std::string& path, std::string& keptAs) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = path + ".damaged-" + stamp;
    // Several damaged copies within one second each keep their own name.
    for (int attempt = 1; attempt < 100; ++attempt) {
        keptAs = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        // rename() would silently replace an earlier copy, so taken names are skipped first; lstat
        // counts a dangling link as taken too. The names tried are base, then base-2 up to
        // base-99.
        struct stat existing {};
        if (lstat(keptAs.c_str(), &existing) == 0)
            continue;
        if (rename(path.c_str(), keptAs.c_str()) == 0)
            return Status::success();
        return Status::failure(path + ": damaged, and cannot be kept as " + keptAs + ": " +
                               std::strerror(errno));
    }
    return Status::failure(path + ": damaged, and too many damaged copies are kept already");
}

void reportProblem(const std::string& problem) {
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard lock(mutex);
    // insert().second is true only the first time a text is seen, so a message whose details
    // change is printed again.
    if (told.insert(problem).second)
        std::fprintf(stderr, "simulated machine: %s\n", problem.c_str());
}

namespace {

constexpr size_t kGenerationBytes = sizeof(uint64_t);

// The lock file's first page, mapped; null when it cannot be. A writer
// lengthens the file to hold the counter.
uint64_t* mapGeneration(const std::string& home, bool writer) {
    const std::string path = homeFilePath(home, homefile::kLock);
    // Without O_CREAT, a missing lock file means no counter; HomeLock is what creates it. A reader
    // also asks for write access first, so that it can lengthen a short file, and then settles for
    // read-only. A writer has no use for a read-only mapping.
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    const bool writable = fd >= 0;
    if (!writable && !writer)
        fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    bool usable = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // HomeLock creates the file empty, and touching a mapped page wholly beyond the file's end
    // raises SIGBUS, so the eight bytes must exist first. Added bytes read as zero, so a new
    // counter starts at 0.
    if (usable && size_t(info.st_size) < kGenerationBytes)
        usable = writable && reserveFileSpace(fd, kGenerationBytes);
    void* mapped = usable ? mmap(nullptr, kGenerationBytes, PROT_READ | (writable ? PROT_WRITE : 0),
                                 MAP_SHARED, fd, 0)
                          : MAP_FAILED;
    close(fd); // the mapping keeps the file
    return mapped == MAP_FAILED ? nullptr : static_cast<uint64_t*>(mapped);
}

} // namespace

MachineGeneration::MachineGeneration(const std::string& home) : word_(mapGeneration(home, false)) {}

MachineGeneration::~MachineGeneration() {
    if (word_ != nullptr)
        munmap(word_, kGenerationBytes);
}

// Call only when valid() is true: the word is not checked for null here.
uint64_t MachineGeneration::load() const {
    // Shared memory: read as an atomic, never from a copy the compiler kept.
    return std::atomic_ref<uint64_t>(*word_).load(std::memory_order_acquire);
}

void bumpMachineGeneration(const std::string& home) {
    uint64_t* word = mapGeneration(home, true);
    if (word == nullptr)
        return;
    // Atomic across processes, since they map the same file, and the count stays in the file after
    // munmap.
    std::atomic_ref<uint64_t>(*word).fetch_add(1, std::memory_order_acq_rel);
    munmap(word, kGenerationBytes);
}

// Leaves one of three outcomes: fd_ open and locked, readOnly_ set with nothing locked, or error_
// filled and held() false. Callers have to check held() before changing files.
HomeLock::HomeLock(const std::string& home) {
    const std::string path = homeFilePath(home, homefile::kLock);
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0 && readOnlyError(errno)) {
        fd_ = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); // flock needs no write access
        if (fd_ < 0 && errno == ENOENT) {
            readOnly_ = true;
            return;
        }
    }
    if (fd_ < 0) {
        error_ = path + ": cannot open: " + std::strerror(errno);
        return;
    }
    // Waits without a time limit. The lock belongs to this one open of the file, so mapGeneration
    // can open and close the same file without dropping it, but a second HomeLock on the same home
    // in one thread would wait for itself for ever.
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        error_ = path + ": cannot lock: " + std::strerror(errno);
        close(fd_);
        fd_ = -1;
        return;
    }
}

HomeLock::~HomeLock() {
    if (fd_ >= 0)
        close(fd_); // closing drops the lock
}

} // namespace kt::sim
