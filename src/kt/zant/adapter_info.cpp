// The first questions about an adapter: its device id, its number of chips
// and the display driver's version.
#include "kt/zant/context.h"
#include "kt/zant/escape.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace kt::zant;
using escape::BoardSubfunction;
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
    const int32_t result =
        escape::sendDriverQuery(context->hdc, escape::QuerySubfunction::GetDeviceId, 0, nullptr, 0,
                                kStockDeviceIdAnswerBytes, answer);
    if (!escape::driverQuerySucceeded(result))
        return false;
    std::memcpy(deviceId, answer + 4, 4);
    return true;
}

// Reads "DriverVersion" from the driver key as text. The registry does not
// promise a terminating NUL (the value's type is not checked either), so the
// text gets one of its own before it is parsed. A version fits the stack
// buffer, so the value is read once; only a longer one is read again into a
// heap buffer of the size the registry reported.
class DriverVersionText {
public:
    int32_t read(kt::platform::RegistryKey key) {
        auto& registry = *kt::platform::ports().registry;
        uint32_t size = kStackBytes;
        int32_t status = registry.queryValue(key, kDriverVersionValue, nullptr, stack_, &size);
        if (status == reg::kMoreData) {
            heap_ = static_cast<char*>(std::malloc(size_t(size) + 1));
            if (heap_ == nullptr)
                return ZANT_DEVICE_NOT_FOUND;
            status = registry.queryValue(key, kDriverVersionValue, nullptr, heap_, &size);
        }
        if (status != reg::kSuccess)
            return ZANT_DEVICE_NOT_FOUND;
        text()[size] = '\0';
        return ZANT_NO_ERROR;
    }
    ~DriverVersionText() { std::free(heap_); }
    char* text() { return heap_ != nullptr ? heap_ : stack_; }

private:
    static constexpr uint32_t kStackBytes = 256;
    char stack_[kStackBytes + 1]; // room for the NUL after a full buffer
    char* heap_ = nullptr;
};

// One number of the version as "%u" reads it (blanks skipped, an optional
// plus sign, decimal digits), stored only when it converts. Unlike "%u",
// whose result is undefined there, a number that does not fit 32 bits fails
// to convert, and so does a negative one: a version has no negative numbers,
// and "%u" would turn "-1" into 4294967295.
bool convertVersionNumber(const char*& text, uint32_t& number) {
    const char* cursor = text;
    while (std::isspace(static_cast<unsigned char>(*cursor)))
        ++cursor;
    if (*cursor == '+')
        ++cursor;
    if (!std::isdigit(static_cast<unsigned char>(*cursor)))
        return false;
    uint64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*cursor)); ++cursor) {
        value = value * 10 + uint64_t(*cursor - '0');
        if (value > UINT32_MAX)
            return false;
    }
    number = uint32_t(value);
    text = cursor;
    return true;
}

// Reads "N.N.N.N" as the format "%u.%u.%u.%u" does, field by field; answers
// how many numbers converted. Numbers read before a failed one stay stored.
int convertVersion(const char* text, uint32_t* const (&numbers)[4]) {
    for (int field = 0; field < 4; ++field) {
        if (field > 0) {
            if (*text != '.')
                return field;
            ++text;
        }
        if (!convertVersionNumber(text, *numbers[field]))
            return field;
    }
    return 4;
}

} // namespace

extern "C" {

ZANT_API int32_t ZANT_CALL zantGetDeviceId(ZantContext context, uint32_t* deviceId) {
    if (auto refused = refuseNullContext(context))
        return *refused;
    if (deviceId == nullptr)
        return ZANT_INVALID_PARAMETER;
    if (context->isStockAdapter != 0)
        return resultOf(queryStockDeviceId(context, deviceId));
    return resultOf(escape::boardGet<BoardSubfunction::GetDeviceId>(context->hdc, deviceId));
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
    return resultOf(escape::boardGet<BoardSubfunction::GetNumberOfChips>(context->hdc, numChips));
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
    DriverVersionText version;
    int32_t result = version.read(key);
    registry.closeKey(key);
    if (result != ZANT_NO_ERROR)
        return result;
    // Four numbers must convert; the fourth is read and discarded. Numbers
    // read before a failed conversion stay in the out-parameters.
    uint32_t fourth = 0;
    if (convertVersion(version.text(), {major, minor, build, &fourth}) != 4)
        result = ZANT_DEVICE_NOT_FOUND;
    return result;
}

} // extern "C"
