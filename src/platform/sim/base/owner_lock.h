// A lock between processes that costs one atomic operation when nobody else
// holds it: a 32-bit word in a MAP_SHARED mapping naming the thread that holds
// it. The kernel is entered only to sleep while another thread holds it, or to
// wake a sleeper. A holder that died is recovered by the next taker, which
// sees that the thread the word names no longer runs.
#pragma once

#include <cstdint>

namespace kt::sim {

// The lock, as it lives in a shared file. `owner` is 0 when free, else the
// holder's thread id with kOwnerWaiters set while someone may be asleep on it.
// `device` and `inode` name the file the word belongs to: a copy of the file
// carries a word that names another file, which the opener clears (a copy's
// owner holds the original, not the copy).
struct OwnerLockWord {
    uint32_t owner;
    uint32_t reserved;
    uint64_t device;
    uint64_t inode;
};

inline constexpr uint32_t kOwnerWaiters = 0x80000000u;

// Whether `word` belongs to the file with this device and inode.
bool ownerLockBelongsTo(const OwnerLockWord& word, uint64_t device, uint64_t inode);

// Makes `word` a free lock of the file with this device and inode. Only while
// nobody can be using it: when the file is made, or when its word names
// another file (a copy), with the file's creation lock held.
void resetOwnerLock(OwnerLockWord& word, uint64_t device, uint64_t inode);

// Takes the lock, waiting while a running thread holds it. A word naming a
// thread that is gone (dead, or a value no thread id can have) is taken over.
void lockOwner(OwnerLockWord& word);

// Lets go of a lock this thread took, waking one sleeper if there may be one.
void unlockOwner(OwnerLockWord& word);

// For a reader that may not write the word (a read-only mapping): waits
// until no running thread holds it. Nothing stops a writer from taking it
// afterwards; only a process with write access can, and such a home is
// one nobody writes.
void waitUntilUnowned(const OwnerLockWord& word);

// Whether the thread `owner` names (kOwnerWaiters ignored) has ended or
// never existed: no such thread, a zombie, or no valid thread id.
bool ownerGone(uint32_t owner);

} // namespace kt::sim
