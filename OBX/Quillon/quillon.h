// Quillon: writes the video-processor device's mode bits from a command line.
// It opens the device's driver itself, maps the register window on that one
// handle, rewrites the control register's mode field (keeping bits 8 to 15)
// and unmaps. Failures are shown in a message box; success shows nothing.
#pragma once

#include <cstdint>

namespace quillon {

// Shows one message to the person running the tool.
using MessageBox = void (*)(const char* text);

inline constexpr const char* kCaption = "Quillon";
inline constexpr const char* kCannotOpen = "Cannot Open kbOBX Driver";
inline constexpr const char* kMapFailed = "MapMemory DeviceIoControl Failed";

// The command line as the C run-time's atoi reads it: leading white space,
// an optional sign, then decimal digits up to the first other character; no
// digits give 0. A number beyond the 32-bit range saturates instead of
// wrapping, so no out-of-range text can select a mode.
int32_t modeFromCommandLine(const char* commandLine);

// One run of the tool over the platform's device ports. Always answers 0,
// the program's exit code.
int run(const char* commandLine, MessageBox show);

} // namespace quillon
