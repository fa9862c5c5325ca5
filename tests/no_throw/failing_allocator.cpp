/*
 * Counts allocations down to a chosen one, across all threads, and turns that one into an
 * out-of-memory failure. The operator new forms below share one malloc-backed path that consults
 * the counter first; the deletes only free, so releasing memory never moves the count.
 */
#include "failing_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace kt::test {
namespace {

// Allocations left before the failing one; 0 when none is armed.
std::atomic<int64_t> gLeft{0};
std::atomic<bool> gReached{false};

bool mustFail() {
    int64_t left = gLeft.load(std::memory_order_relaxed);
    // Armed with 2, the first allocation takes the count to 1 and is served, the second takes it
    // to 0 and fails, later ones see 0 and are served. A lost exchange reloads `left`, so no two
    // threads claim the same step.
    while (left > 0)
        if (gLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
            if (left != 1)
                return false;
            gReached.store(true, std::memory_order_relaxed);
            return true;
        }
    return false;
}

void* allocate(std::size_t size) {
    if (mustFail())
        throw std::bad_alloc();
    // malloc(0) may answer null, which would pass for exhausted memory.
    if (void* block = std::malloc(size != 0 ? size : 1))
        return block;
    throw std::bad_alloc();
}

} // namespace

void failAllocation(int64_t n) {
    // Cleared before arming, so a failure on another thread is not erased.
    gReached.store(false);
    gLeft.store(n);
}

bool stopFailing() {
    gLeft.store(0);
    return gReached.exchange(false);
}

} // namespace kt::test

// The replaceable forms: the nothrow ones answer null where the others throw.
// The aligned forms are left to the library: nothing here allocates over-aligned.
void* operator new(std::size_t size) {
    return kt::test::allocate(size);
}
void* operator new[](std::size_t size) {
    return kt::test::allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        // An exception leaving this noexcept function would end the process.
        return kt::test::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
