// What a new machine's registry holds for its display drivers, beyond each
// driver key's "DriverVersion": the values a driver installs.
//
//   board driver key  "VisualEnhancements_Capabilities" (OpenGL stereo mode)
//     \OpenGL         the five OpenGL options ("OGLMaxAnisotropy", ...)
//     \Corvalt        the board's settings key, empty: every setting at its
//                     default
//   stock driver key
//     \OpenGL         the five OpenGL options
//
// Values are set only where missing, so a machine made again keeps what was
// changed on it. A shape other than the standard one takes a piece away, for
// machines whose installation is incomplete.
#pragma once

#include "platform/sim/base/status.h"
#include "platform/sim/description/machine.h"
#include "platform/sim/registry/registry.h"

#include <string_view>

namespace kt::sim {

enum class RegistryShape {
    Standard,
    NoSettingsKey, // board driver keys without their settings key
    NoAnisoType,   // board OpenGL keys without "OGLAnisoType"
};

// The settings key below a board's driver key.
inline constexpr std::string_view kSettingsKeyName = "Corvalt";
inline constexpr std::string_view kOpenGLKeyName = "OpenGL";

Status seedDriverKeys(SqliteRegistry& registry, const Machine& machine, RegistryShape shape);

} // namespace kt::sim
