// The first questions about an adapter: its device id, its number of chips
// and the display driver's version.
#include "kt/zant/context.h"
#include "kt/zant/escape.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kt::zant;
namespace reg = kt::platform::reg;

namespace {

constexpr char kDriverVersionValue[] = "DriverVersion";
constexpr int32_t kStockDeviceIdAnswerBytes = 12;

int32_t resultOf(bool succeeded) {
    return succeeded ? ZANT_NO_ERROR : ZANT_INVALID_PARAMETER;
}

// A stock driver reports its device id through the driver query escape.
bool queryStockDeviceId(ZantContext context, uint32_t* deviceId) {
    unsigned char answer[kStockDeviceIdAnswerBytes];
    const int32_t result = escape::sendDriverQuery(context->hdc, escape::kQueryDeviceId, 0, nullptr,
                                                   0, kStockDeviceIdAnswerBytes, answer);
    if (!escape::driverQuerySucceeded(result))
        return false;
    std::memcpy(deviceId, answer + 4, 4);
    return true;
}

// Reads "DriverVersion" from the driver key as text. The registry does not
// promise a terminating NUL (the value's type is not checked either), so the
// buffer gets one of its own before it is parsed.
int32_t readDriverVersionText(kt::platform::RegistryKey key, char** text) {
    auto& registry = *kt::platform::ports().registry;
    uint32_t size = 0;
    if (registry.queryValue(key, kDriverVersionValue, nullptr, nullptr, &size) != reg::kSuccess)
        return ZANT_DEVICE_NOT_FOUND;
    char* buffer = static_cast<char*>(std::malloc(size_t(size) + 1));
    if (buffer == nullptr)
        return ZANT_DEVICE_NOT_FOUND;
    if (registry.queryValue(key, kDriverVersionValue, nullptr, buffer, &size) != reg::kSuccess) {
        std::free(buffer);
        return ZANT_DEVICE_NOT_FOUND;
    }
    buffer[size] = '\0';
    *text = buffer;
    return ZANT_NO_ERROR;
}

static_assert(sizeof(unsigned int) == sizeof(uint32_t), "the version is parsed with %u");

} // namespace

extern "C" {

ZANT_API int32_t ZANT_CALL zantGetDeviceId(ZantContext context, uint32_t* deviceId) {
    if (auto refused = refuseNullContext(context))
        return *refused;
    if (deviceId == nullptr)
        return ZANT_INVALID_PARAMETER;
    if (context->isStockAdapter != 0)
        return resultOf(queryStockDeviceId(context, deviceId));
    return resultOf(escape::boardGet<0x80000009>(context->hdc, deviceId));
}

ZANT_API int32_t ZANT_CALL zantGetNumChips(ZantContext context, uint32_t* numChips) {
    if (auto refused = refuseNullContext(context))
        return *refused;
    if (numChips == nullptr)
        return ZANT_INVALID_PARAMETER;
    if (context->isStockAdapter != 0) {
        *numChips = 1;
        return ZANT_NO_ERROR;
    }
    return resultOf(escape::boardGet<0x8000000A>(context->hdc, numChips));
}

ZANT_API int32_t ZANT_CALL zantGetDriverVersion(ZantContext context, uint32_t* major,
                                                uint32_t* minor, uint32_t* build) {
    if (auto refused = refuseStockAdapter(context))
        return *refused;
    if (major == nullptr || minor == nullptr || build == nullptr)
        return ZANT_INVALID_PARAMETER;
    auto& registry = *kt::platform::ports().registry;
    kt::platform::RegistryKey key = nullptr;
    if (registry.openKey(context->driverKeyPath, reg::kKeyRead, &key) != reg::kSuccess)
        return ZANT_INVALID_PARAMETER;
    char* text = nullptr;
    int32_t result = readDriverVersionText(key, &text);
    registry.closeKey(key);
    if (result != ZANT_NO_ERROR)
        return result;
    // Four numbers must convert; the fourth is read and discarded. Numbers
    // read before a failed conversion stay in the out-parameters.
    unsigned int fourth = 0;
    if (std::sscanf(text, "%u.%u.%u.%u", major, minor, build, &fourth) != 4)
        result = ZANT_DEVICE_NOT_FOUND;
    std::free(text);
    return result;
}

} // extern "C"
