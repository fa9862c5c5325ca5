// The session port of the simulated machine. Each process has a window
// station and each of its threads a desktop, starting where machine.json's
// "session" says; the port moves them as the system would, refuses what the
// system refuses (closing a station or desktop still in use, opening the
// input desktop from a station other than "WinSta0"), honours the session
// fault switches and traces every call in order.
#pragma once

#include "seam/platform.h"

#include <string>

namespace kt::sim {

platform::SessionPort& simSessionPort();

// Where the calling process and thread are now, as "station" and
// "station\desktop" names; for tests and tools of this process.
struct SessionPlace {
    std::string windowStation;
    std::string desktop;
};
SessionPlace currentSessionPlace();

} // namespace kt::sim
