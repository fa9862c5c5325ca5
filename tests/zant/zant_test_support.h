// Small helpers shared by the library's tests.
#pragma once

#include "kt/zant.h"
#include "sim_home.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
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

// Gives `home`'s board (DISPLAY1) a stock adapter's secondary head as the
// next display device, taken from the stock preset's machine.
inline void addStockSecondaryHead(SimHome& home) {
    kt::sim::Machine stock;
    {
        SimHome stockHome("radeon-9800pro");
        stock = stockHome.machine();
    }
    kt::sim::Machine machine = home.machine();
    kt::sim::DeviceDescription secondary = stock.devices.at(1);
    secondary.deviceName = "\\\\.\\DISPLAY" + std::to_string(machine.devices.size() + 1);
    machine.devices.push_back(secondary);
    home.setMachine(machine);
}

} // namespace kt::test
