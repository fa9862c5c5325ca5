// After a change of genlock mode the board's outputs resume cleanly once a
// small OpenGL program has drawn on the desktop the user sees. This runs that
// cleanup program on the interactive window station's input desktop and
// waits for it, then puts the process and thread back where they were.
#pragma once

#include <cstdint>

namespace kt::zant {

// The cleanup program's place below the Program Files folder. Its command
// line is the whole path in double quotes, and holds at most 260 characters,
// terminator included.
inline constexpr char kCleanupProgramTail[] =
    "\\Brenmoor\\Corvalt\\ktControl\\Server\\Tarnwick.exe";

// ZANT_NO_ERROR once the program has run (whatever its exit status), else
// ZANT_DEVICE_NOT_FOUND: the window station or desktop could not be
// remembered, opened or entered, the Program Files folder could not be
// determined, the command line would not fit, or the program could not be
// started. In every case the caller's window station and desktop are as they
// were before the call.
int32_t runCleanupProgram();

} // namespace kt::zant
