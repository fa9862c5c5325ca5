/*
 * Keeps a device's recent driver changes in a fixed ring in the shared state and turns that ring
 * into a text file on request. Logging touches memory and the clock but no file; dumping walks the
 * ring from oldest to newest and writes the whole text in one go. Both work on the device slot of
 * the call, so they rely on the state lock being held.
 */
#include "platform/sim/driver/event_log.h"

#include "platform/sim/base/atomic_file.h"
#include "platform/sim/base/home.h"
#include "platform/sim/description/faults.h"

#include <algorithm>
#include <cstdio>

namespace kt::sim {
namespace {

// "\\.\DISPLAY1" -> "DISPLAY1": the part after the last backslash.
std::string fileStem(const std::string& deviceName) {
    const size_t slash = deviceName.find_last_of("\\/");
    std::string stem = slash == std::string::npos ? deviceName : deviceName.substr(slash + 1);
    return stem.empty() ? "device" : stem;
}

std::string formatEvent(const DriverEvent& event) {
    char line[160];
    std::snprintf(line, sizeof line, "%u %lld escape %s subfunction %s argument %s\n",
                  event.sequence, static_cast<long long>(event.unixSeconds),
                  hexText(uint32_t(event.code)).c_str(), hexText(event.subfunction).c_str(),
                  hexText(event.argument).c_str());
    return line;
}

} // namespace

void logEvent(const EscapeCall& call, int32_t code, uint32_t subfunction, uint32_t argument) {
    EventLog& log = call.device.events;
    DriverEvent& slot = log.entries[log.count % kEventCapacity];
    // The sequence number is the count before this event, so event 64 lands in slot 0 again and
    // replaces event 0.
    slot = {log.count, code, subfunction, argument, call.unixSeconds()};
    ++log.count;
}

std::string eventFilePath(const std::string& home, const std::string& deviceName) {
    return homeFilePath(homeFilePath(home, homefile::kEvents), fileStem(deviceName) + ".log");
}

bool dumpEventFile(const EscapeCall& call) {
    const EventLog& log = call.device.events;
    std::string text = "# driver events of " + call.description.deviceName +
                       ": sequence, unix time, escape, subfunction, first argument\n";
    const uint32_t kept = std::min(log.count, kEventCapacity);
    // With 70 events logged, kept is 64 and this runs from 6 to 69; with none, only the heading is
    // written.
    for (uint32_t sequence = log.count - kept; sequence < log.count; ++sequence)
        text += formatEvent(log.entries[sequence % kEventCapacity]);
    const std::string directory = homeFilePath(call.home, homefile::kEvents);
    return makeDirectories(directory).ok() &&
           writeFileAtomically(eventFilePath(call.home, call.description.deviceName), text).ok();
}

} // namespace kt::sim
