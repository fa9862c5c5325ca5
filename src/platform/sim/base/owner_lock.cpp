#include "platform/sim/base/owner_lock.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kt::sim {
namespace {

// No thread id reaches this (the kernel's PID_MAX_LIMIT): a word beyond it
// was written by no holder.
constexpr uint32_t kThreadIdLimit = 1u << 22;

// How long a waiter sleeps before it looks whether the holder still runs: a
// dead holder wakes nobody.
constexpr long kPatienceNs = 50'000'000;

// The calling thread's id, asked of the kernel once per thread. A forked
// child is a new thread with the same memory: fork() clears it there.
__attribute__((tls_model("initial-exec"))) thread_local uint32_t cachedThreadId = 0;

void forgetThreadId() {
    cachedThreadId = 0;
}

uint32_t selfThreadId() {
    if (cachedThreadId == 0) {
        static const bool registered = pthread_atfork(nullptr, nullptr, forgetThreadId) == 0;
        (void)registered;
        cachedThreadId = uint32_t(gettid());
    }
    return cachedThreadId;
}

long futex(uint32_t* word, int operation, uint32_t value, const timespec* timeout) {
    return syscall(SYS_futex, word, operation, value, timeout, nullptr, 0);
}

// Sleeps while the word still reads `seen`, at most kPatienceNs. True when
// the patience ran out (the holder may have died).
bool sleepWhile(uint32_t& owner, uint32_t seen) {
    const timespec patience{0, kPatienceNs};
    return futex(&owner, FUTEX_WAIT, seen, &patience) != 0 && errno == ETIMEDOUT;
}

// The state letter of /proc/<id>/stat: after the last ')', past a blank.
char threadState(const char* stat) {
    const char* end = std::strrchr(stat, ')');
    return end != nullptr && end[1] == ' ' ? end[2] : '?';
}

} // namespace

bool ownerGone(uint32_t owner) {
    const uint32_t id = owner & ~kOwnerWaiters;
    if (id == 0 || id >= kThreadIdLimit)
        return true;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%u/stat", id);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ESRCH)
            return true;
        return kill(pid_t(id), 0) != 0 && errno == ESRCH; // no /proc: ask for the process
    }
    char stat[512];
    const ssize_t got = read(fd, stat, sizeof stat - 1);
    const int readError = errno;
    close(fd);
    if (got <= 0)
        return readError == ESRCH; // it ended while we looked
    stat[got] = '\0';
    const char state = threadState(stat);
    return state == 'Z' || state == 'X' || state == 'x'; // ended, not yet reaped
}

bool ownerLockBelongsTo(const OwnerLockWord& word, uint64_t device, uint64_t inode) {
    return word.device == device && word.inode == inode;
}

void resetOwnerLock(OwnerLockWord& word, uint64_t device, uint64_t inode) {
    std::atomic_ref<uint32_t>(word.owner).store(0, std::memory_order_release);
    word.reserved = 0;
    word.device = device;
    word.inode = inode;
}

void lockOwner(OwnerLockWord& word) {
    std::atomic_ref<uint32_t> owner(word.owner);
    const uint32_t self = selfThreadId();
    uint32_t seen = 0;
    if (owner.compare_exchange_strong(seen, self, std::memory_order_acquire,
                                      std::memory_order_relaxed))
        return;
    // Contended: mark the word so the holder wakes us, and sleep. Whoever
    // takes it after sleeping keeps the mark, since others may be asleep too.
    bool lookAtHolder = false;
    for (;;) {
        const uint32_t holder = seen & ~kOwnerWaiters;
        // The holder is this very thread only when the word outlived a thread
        // of the same id; nobody holds it then.
        const bool free = seen == 0 || holder == self || (lookAtHolder && ownerGone(seen));
        if (free) {
            if (owner.compare_exchange_strong(seen, self | kOwnerWaiters, std::memory_order_acquire,
                                              std::memory_order_relaxed))
                return;
            continue;
        }
        if ((seen & kOwnerWaiters) == 0 &&
            !owner.compare_exchange_strong(seen, seen | kOwnerWaiters, std::memory_order_relaxed))
            continue;
        lookAtHolder = sleepWhile(word.owner, seen | kOwnerWaiters);
        seen = owner.load(std::memory_order_relaxed);
    }
}

void unlockOwner(OwnerLockWord& word) {
    std::atomic_ref<uint32_t> owner(word.owner);
    const uint32_t self = selfThreadId();
    uint32_t seen = owner.load(std::memory_order_relaxed);
    // A word that no longer names this thread was taken over: leave it be.
    while ((seen & ~kOwnerWaiters) == self) {
        if (owner.compare_exchange_weak(seen, 0, std::memory_order_release,
                                        std::memory_order_relaxed)) {
            if ((seen & kOwnerWaiters) != 0)
                futex(&word.owner, FUTEX_WAKE, 1, nullptr);
            return;
        }
    }
}

void waitUntilUnowned(const OwnerLockWord& word) {
    const uint32_t self = selfThreadId();
    // A read-only mapping: an atomic load, never a write to the line.
    for (uint32_t seen; (seen = __atomic_load_n(&word.owner, __ATOMIC_ACQUIRE)) != 0;) {
        if ((seen & ~kOwnerWaiters) == self || ownerGone(seen))
            return;
        const timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
}

} // namespace kt::sim
