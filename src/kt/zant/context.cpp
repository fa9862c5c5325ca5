// Opening and closing a context: adapter discovery over the system's display
// devices, the driver's registry key path, and the per-context caches.
#include "kt/zant/context.h"

#include "kt/zant/adapter_names.h"
#include "kt/zant/escape.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kt::zant {
namespace {

platform::DisplayPort& display() {
    return *platform::ports().display;
}

constexpr char kOpenGLKeySuffix[] = "\\OpenGL";

std::string_view deviceStringOf(const platform::DisplayDevice& device) {
    return {device.deviceString, strnlen(device.deviceString, sizeof device.deviceString)};
}

// A device context on the device, named by the record's name as a C string
// even if the record lacks its NUL; null when the system cannot make one.
platform::DeviceContext openDeviceContext(const platform::DisplayDevice& device) {
    char name[sizeof device.deviceName + 1] = {};
    std::memcpy(name, device.deviceName, sizeof device.deviceName);
    return display().createDC(name);
}

// Walks the display devices in enumeration order. The first device whose
// string names a board or stock adapter becomes the primary adapter; the walk
// goes on only while the secondary head of a stock adapter is still missing.
// A device whose device context cannot be made is not taken (the walk goes
// on), so a context is never bound to no device: its driver could not answer
// and its key paths would be empty, the root of HKEY_LOCAL_MACHINE.
bool findAdapters(ZantContextRecord& context) {
    bool primaryFound = false;
    bool secondaryFound = false;
    for (uint32_t index = 0; !(primaryFound && secondaryFound); ++index) {
        platform::DisplayDevice device{};
        if (!display().enumDisplayDevice(index, device))
            break;
        const std::string_view name = deviceStringOf(device);
        const bool isBoard = !primaryFound && matchesAdapterName(kBoardAdapterNames, name);
        const bool isStock =
            !primaryFound && !isBoard && matchesAdapterName(kStockPrimaryNames, name);
        if (isBoard || isStock) {
            if (platform::DeviceContext dc = openDeviceContext(device)) {
                context.device = device;
                context.hdc = dc;
                context.isStockAdapter = isStock ? 1 : 0;
                primaryFound = true;
            }
        }
        if (!secondaryFound && matchesAdapterName(kStockSecondaryNames, name)) {
            if (platform::DeviceContext dc = openDeviceContext(device)) {
                context.deviceSecondary = device;
                context.hdcSecondary = dc;
                context.hasSecondary = 1;
                secondaryFound = true;
            }
        }
    }
    return primaryFound;
}

char* copyString(const char* text, size_t length, const char* suffix = "") {
    const size_t suffixLength = std::strlen(suffix);
    auto* copy = static_cast<char*>(std::malloc(length + suffixLength + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, length);
    std::memcpy(copy + length, suffix, suffixLength + 1);
    return copy;
}

// Asks the driver for its registry key path and keeps it, with the OpenGL key
// path built from it.
bool readDriverKeyPaths(ZantContextRecord& context) {
    unsigned char answer[escape::kRegistryPathAnswerBytes];
    const int32_t result =
        escape::sendDriverQuery(context.hdc, escape::QuerySubfunction::GetRegistryPath, 0, nullptr,
                                0, escape::kRegistryPathAnswerBytes, answer);
    if (!escape::driverQuerySucceeded(result))
        return false;
    // The path ends at its first NUL, or after 1283 characters when the driver
    // filled the whole answer without one.
    const char* path = reinterpret_cast<const char*>(answer + 4);
    const size_t length = strnlen(path, escape::kRegistryPathMaxLength);
    context.driverKeyPath = copyString(path, length);
    if (context.driverKeyPath != nullptr)
        context.openGLKeyPath = copyString(path, length, kOpenGLKeySuffix);
    return context.driverKeyPath != nullptr && context.openGLKeyPath != nullptr;
}

void releaseContext(ZantContextRecord* context) {
    std::free(context->customModes);
    std::free(context->driverKeyPath);
    std::free(context->openGLKeyPath);
    display().deleteDC(context->hdc);
    display().deleteDC(context->hdcSecondary);
    std::free(context);
}

} // namespace

Refusal refuseNullContext(ZantContext context) {
    if (context == nullptr)
        return ZANT_INVALID_PARAMETER;
    return std::nullopt;
}

Refusal refuseStockAdapter(ZantContext context) {
    if (Refusal refused = refuseNullContext(context))
        return refused;
    if (context->isStockAdapter != 0)
        return ZANT_FUNCTION_NOT_SUPPORTED;
    return std::nullopt;
}

uint32_t zantCachedNumChips(ZantContext context) {
    if (context->numChips == 0) {
        if (context->isStockAdapter != 0)
            context->numChips = 1;
        else
            escape::boardGet<escape::BoardSubfunction::GetNumberOfChips>(context->hdc,
                                                                         &context->numChips);
    }
    return context->numChips;
}

uint32_t zantCachedDeviceId(ZantContext context) {
    if (context->deviceId == 0)
        zantGetDeviceId(context, &context->deviceId);
    return context->deviceId;
}

bool zantIs710Series(ZantContext context) {
    const uint32_t id = zantCachedDeviceId(context);
    return id >= ZANT_DEVID_KT710D_64M && id <= ZANT_DEVID_KT710Q_128M;
}

} // namespace kt::zant

using namespace kt::zant;

extern "C" {

ZANT_API ZantContext ZANT_CALL zantInit(void) {
    // calloc leaves every cache, flag, handle and pointer at 0 / null.
    auto* context = static_cast<ZantContextRecord*>(std::calloc(1, sizeof(ZantContextRecord)));
    if (context == nullptr)
        return nullptr;
    if (!findAdapters(*context) || !readDriverKeyPaths(*context)) {
        releaseContext(context);
        return nullptr;
    }
    return context;
}

ZANT_API ZantContext ZANT_CALL zantInitDisplay(const char* /*displayName: ignored*/) {
    return zantInit();
}

ZANT_API void ZANT_CALL zantTakedown(ZantContext context) {
    if (context != nullptr)
        releaseContext(context);
}

} // extern "C"
