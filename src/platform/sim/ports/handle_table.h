// Opaque handles for objects the ports hand out (device contexts, registry
// keys). A handle is a token, never an address: an unknown, forged or
// released handle is simply not found, so a caller's mistake gets a failure
// answer instead of a crash. Tokens are never reused.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace kt::sim {

template <typename Entry> class HandleTable {
public:
    // `tag` sets the token's top byte, so a handle of one table is never
    // found in another.
    explicit HandleTable(uint8_t tag) : tagBits_(uintptr_t(tag) << (8 * sizeof(uintptr_t) - 8)) {}

    void* add(std::shared_ptr<Entry> entry) {
        std::lock_guard lock(mutex_);
        const uintptr_t token = tagBits_ | ++counter_;
        entries_.emplace(token, std::move(entry));
        return reinterpret_cast<void*>(token);
    }

    std::shared_ptr<Entry> find(const void* handle) const {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(reinterpret_cast<uintptr_t>(handle));
        return found != entries_.end() ? found->second : nullptr;
    }

    std::shared_ptr<Entry> remove(const void* handle) {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(reinterpret_cast<uintptr_t>(handle));
        if (found == entries_.end())
            return nullptr;
        std::shared_ptr<Entry> entry = std::move(found->second);
        entries_.erase(found);
        return entry;
    }

private:
    const uintptr_t tagBits_;
    mutable std::mutex mutex_;
    uintptr_t counter_ = 0;
    std::unordered_map<uintptr_t, std::shared_ptr<Entry>> entries_;
};

} // namespace kt::sim
