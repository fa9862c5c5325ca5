/*
 * Times waits for the current simulated machine. A sleep gives up the device lease, adds to the
 * shared counters if the clock is virtual, writes a trace line if tracing is on, and then really
 * waits unless the clock is virtual.
 */
#include "platform/sim/ports/clock_port.h"

#include "platform/sim/machine/current_machine.h"
#include "platform/sim/machine/device_lease.h"
#include "platform/sim/ports/device_switches.h"
#include "seam/guarded.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace kt::sim {
namespace {

void sleepReally(uint32_t milliseconds) {
    // 1500 ms becomes 1 s and 500000000 ns, as nanosleep rejects a nanosecond part of a full
    // second or more. It stores the time left in `left`, so a wait cut short by a signal resumes
    // with the remainder.
    timespec left{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

class SimClockPort final : public platform::ClockPort {
public:
    // Should the sim fail to count a sleep, the caller still waits as long.
    void sleep(uint32_t milliseconds) noexcept override {
        platform::guardedOr([&]() noexcept { sleepReally(milliseconds); },
                            [&] { sleepOnMachine(milliseconds); });
    }

private:
    static void sleepOnMachine(uint32_t milliseconds) {
        releaseDeviceLease();
        const std::shared_ptr<SimMachine> machine = currentMachine();
        const bool isVirtual = machine->machine().clock == ClockKind::Virtual;
        DeviceStateFile* state = machine->deviceState();
        if (isVirtual && state != nullptr && state->writable()) {
            VirtualClock& clock = state->shared().virtualClock;
            // Atomic additions, so sleeps counted at the same time through the shared state are
            // not lost.
            std::atomic_ref<uint64_t>(clock.sleeps).fetch_add(1, std::memory_order_relaxed);
            std::atomic_ref<uint64_t>(clock.milliseconds)
                .fetch_add(milliseconds, std::memory_order_relaxed);
        }
        if (state != nullptr ? tracing(state->shared()) : machine->switches().trace != 0)
            machine->traceLog().sleep(milliseconds, isVirtual);
        if (!isVirtual)
            sleepReally(milliseconds);
    }
};

} // namespace

platform::ClockPort& simClockPort() {
    static SimClockPort port;
    return port;
}

} // namespace kt::sim
