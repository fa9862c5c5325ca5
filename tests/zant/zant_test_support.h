// Small helpers shared by the library's tests.
#pragma once

#include "kt/zant.h"
#include "sim_home.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace kt::test {

// Little-endian bytes of 32-bit words, as the driver receives them.
inline std::vector<uint8_t> wordBytes(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    size_t at = 0;
    for (uint32_t word : words) {
        std::memcpy(bytes.data() + at, &word, 4);
        at += 4;
    }
    return bytes;
}

inline uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t index) {
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + 4 * index, 4);
    return word;
}

// A context that is taken down at the end of the scope.
class ScopedContext {
public:
    ScopedContext() : context_(zantInit()) {}
    ~ScopedContext() { zantTakedown(context_); }
    ScopedContext(const ScopedContext&) = delete;
    ScopedContext& operator=(const ScopedContext&) = delete;
    ZantContext get() const { return context_; }
    ZantContext operator->() const { return context_; }

private:
    ZantContext context_;
};

} // namespace kt::test
