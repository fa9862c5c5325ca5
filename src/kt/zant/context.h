// The context record behind a ZantContext handle, and the helpers that every
// public function of the library uses: the guards that refuse a null context
// or a stock adapter, and the chip-count and device-id caches.
#pragma once

#include "kt/zant.h"
#include "seam/platform.h"

#include <optional>

// Fields in their declared order. The context owns driverKeyPath,
// openGLKeyPath, customModes and both device contexts.
struct ZantContextRecord {
    kt::platform::DeviceContext hdc;          // primary adapter; every escape goes here
    kt::platform::DeviceContext hdcSecondary; // secondary head of a stock adapter, or null
    kt::platform::DisplayDevice device;
    kt::platform::DisplayDevice deviceSecondary; // meaningful only when hasSecondary is 1
    char* driverKeyPath;                         // below HKEY_LOCAL_MACHINE, as the driver said
    char* openGLKeyPath;                         // driverKeyPath + "\OpenGL"
    ZantVideoTiming* customModes;                // last list zantGetCustomVideoModes returned
    uint32_t numChips;                           // cache; 0 until read
    uint32_t deviceId;                           // cache; 0 until read
    uint32_t isStockAdapter;
    uint32_t hasSecondary;
};

namespace kt::zant {

// A refusal that a public function returns before doing anything else, or
// nothing when the function may go on.
using Refusal = std::optional<int32_t>;

// A null context is an invalid parameter.
Refusal refuseNullContext(ZantContext context);

// The stock-adapter rule: functions that need a board adapter refuse a stock
// adapter with ZANT_FUNCTION_NOT_SUPPORTED before any argument check or driver
// call. A null context is refused first.
Refusal refuseStockAdapter(ZantContext context);

// Number of chips, read from the driver once (1 on a stock adapter). Stays 0,
// and is asked again next time, while the driver fails to answer.
uint32_t zantCachedNumChips(ZantContext context);

// Device id, read from the driver once. Stays 0 while the query fails.
uint32_t zantCachedDeviceId(ZantContext context);

// True for the boards of the 710 series (device ids 0x501 to 0x504).
bool zantIs710Series(ZantContext context);

} // namespace kt::zant
