// Video timing and display modes: the timing the board generates, the
// board's custom timings, the desktop modes of each output, and the board's
// enhanced video modes.
#include "kt/zant/context.h"
#include "kt/zant/escape.h"
#include "kt/zant/interactive_desktop.h"
#include "kt/zant/video_timing.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kt::zant;
using escape::BoardSubfunction;
namespace settings = kt::platform::settings;

namespace {

constexpr uint32_t kTimingBytes = escape::kDriverTimingBytes;
static_assert(kTimingBytes == 4 * timing::kDriverWords);

// The largest list whose request (8 + 44n bytes) still fits ExtEscape's
// signed size.
constexpr uint32_t kMaxTimingRecords = (INT32_MAX - escape::kBoardHeaderBytes) / kTimingBytes;

// The custom mode list the driver can answer: one escape answer of at most
// 1 MiB, the most the driver's registry value of the list holds in the
// registry's standard format (thousands of records, where a driver keeps
// dozens). A larger count is a broken or hostile answer, refused before the
// library allocates for it.
constexpr uint32_t kMaxCustomModeAnswerBytes = 1u << 20;
constexpr uint32_t kMaxCustomModes = kMaxCustomModeAnswerBytes / kTimingBytes;
static_assert(kMaxCustomModes == 23831);

constexpr uint32_t kModeFields = settings::kFieldBitsPerPel | settings::kFieldPelsWidth |
                                 settings::kFieldPelsHeight | settings::kFieldDisplayFrequency;
static_assert(kModeFields == 0x5C0000);
constexpr uint32_t kDesktopBitsPerPel = 32;
constexpr uint32_t kSkippedFrequency = 1;

int32_t resultOf(bool succeeded) {
    return succeeded ? ZANT_NO_ERROR : ZANT_INVALID_PARAMETER;
}

kt::platform::DisplaySettingsPort& displaySettings() {
    return *kt::platform::ports().displaySettings;
}

// A device record's name as a C string, even if the record lacks its NUL.
struct DeviceName {
    char text[sizeof(kt::platform::DisplayDevice::deviceName) + 1] = {};
    explicit DeviceName(const kt::platform::DisplayDevice& device) {
        std::memcpy(text, device.deviceName, sizeof device.deviceName);
    }
};

// The adapter an output index names: the primary for 0, the secondary head
// for 1 when the context has one; null otherwise.
const kt::platform::DisplayDevice* adapterOf(ZantContext context, uint32_t output) {
    if (output == ZANT_VIDEOOUT_PRIMARY)
        return &context->device;
    if (output == ZANT_VIDEOOUT_SECONDARY && context->hasSecondary != 0)
        return &context->deviceSecondary;
    return nullptr;
}

kt::platform::DisplayModeRecord freshModeRecord() {
    kt::platform::DisplayModeRecord mode{};
    mode.size = settings::kDisplayModeRecordSize;
    return mode;
}

// Desktop modes other than 32 bits per pixel, and those at the monitor's
// default refresh (1), are not offered.
bool zantDevModeSkipped(const kt::platform::DisplayModeRecord& mode) {
    return mode.displayFrequency == kSkippedFrequency || mode.bitsPerPel != kDesktopBitsPerPel;
}

bool enumRawMode(const char* deviceName, uint32_t number, kt::platform::DisplayModeRecord& mode) {
    mode = freshModeRecord();
    return displaySettings().enumDisplaySettings(deviceName, number, mode, settings::kRawMode);
}

// The answer of a board escape whose answer is one fixed block.
template <BoardSubfunction Subfunction, size_t Bytes>
bool boardGetBlock(ZantContext context, void* answer) {
    static_assert(escape::boardEscapeRow(Subfunction).answerBytes == Bytes);
    static_assert(escape::boardEscapeRow(Subfunction).argWords == 0);
    return escape::sendBoardEscape(context->hdc, Subfunction, nullptr, 0, nullptr, 0, answer,
                                   Bytes);
}

bool enhancedModeAccepted(ZantContext context, uint32_t mode) {
    if (mode > ZANT_EVIDEO_MODE_DUO_ACTIVE_STEREO)
        return false;
    // A 2-chip board has no dual-output modes; no board has the dual active
    // stereo mode.
    if (zantCachedNumChips(context) == 2)
        return mode == ZANT_EVIDEO_MODE_DISABLED || mode == ZANT_EVIDEO_MODE_MULTISYSTEM_STEREO ||
               mode == ZANT_EVIDEO_MODE_ACTIVE_STEREO;
    return mode <= ZANT_EVIDEO_MODE_ACTIVE_STEREO;
}

// Reading the current mode failed: these last errors mean that the head
// shows no mode (zeros); any other is reported.
bool isHeadWithoutMode(uint32_t lastError) {
    return lastError == 0 || lastError == settings::kErrorInvalidHandle ||
           lastError == settings::kErrorInvalidPrinterName;
}

} // namespace

extern "C" {

ZANT_API int32_t ZANT_CALL zantGetCurrentVideoTiming(ZantContext context, ZantVideoTiming* timing) {
    if (auto refused = refuseStockAdapter(context))
        return *refused;
    if (timing == nullptr)
        return ZANT_INVALID_PARAMETER;
    uint32_t words[timing::kDriverWords];
    if (!boardGetBlock<BoardSubfunction::GetCurrentTiming, kTimingBytes>(context, words))
        return ZANT_INVALID_PARAMETER;
    *timing = timing::fromDriverRecord(words);
    return ZANT_NO_ERROR;
}

ZANT_API int32_t ZANT_CALL zantSetCustomVideoModes(ZantContext context,
                                                   const ZantVideoTiming* modes) {
    if (auto refused = refuseNullContext(context))
        return *refused;
    if (modes == nullptr)
        return ZANT_INVALID_PARAMETER;
    uint32_t count = 0;
    while (modes[count].hTotal != 0)
        if (++count > kMaxTimingRecords)
            return ZANT_INVALID_PARAMETER;
    uint32_t(*records)[timing::kDriverWords] = nullptr;
    if (count != 0) {
        records = static_cast<uint32_t(*)[timing::kDriverWords]>(
            std::malloc(size_t(count) * kTimingBytes));
        if (records == nullptr)
            return ZANT_INVALID_PARAMETER;
        for (uint32_t i = 0; i < count; ++i)
            timing::toDriverRecord(modes[i], records[i]);
    }
    const bool sent =
        escape::sendBoardEscape(context->hdc, BoardSubfunction::SetCustomModes, nullptr, 0, records,
                                count * kTimingBytes, nullptr, 0);
    std::free(records);
    return resultOf(sent);
}

ZANT_API int32_t ZANT_CALL zantGetCustomVideoModes(ZantContext context, ZantVideoTiming** modes) {
    if (auto refused = refuseNullContext(context))
        return *refused;
    if (modes == nullptr)
        return ZANT_INVALID_PARAMETER;
    std::free(context->customModes);
    context->customModes = nullptr;

    uint32_t count = 0;
    if (!escape::boardGet<BoardSubfunction::GetCustomModeCount>(context->hdc, &count) ||
        count > kMaxCustomModes)
        return ZANT_INVALID_PARAMETER;
    auto* list =
        static_cast<ZantVideoTiming*>(std::calloc(size_t(count) + 1, sizeof(ZantVideoTiming)));
    if (list == nullptr)
        return ZANT_INVALID_PARAMETER;
    context->customModes = list;

    uint32_t(*records)[timing::kDriverWords] = nullptr;
    if (count != 0) {
        records = static_cast<uint32_t(*)[timing::kDriverWords]>(
            std::malloc(size_t(count) * kTimingBytes));
        if (records == nullptr)
            return ZANT_INVALID_PARAMETER;
    }
    const bool read =
        escape::sendBoardEscape(context->hdc, BoardSubfunction::GetCustomModes, nullptr, 0, nullptr,
                                0, records, count * kTimingBytes);
    if (read)
        for (uint32_t i = 0; i < count; ++i)
            list[i] = timing::fromDriverRecord(records[i]);
    std::free(records);
    if (!read)
        return ZANT_INVALID_PARAMETER;
    *modes = list;
    return ZANT_NO_ERROR;
}

ZANT_API int32_t ZANT_CALL zantGetSystemVideoModeList(ZantContext context, uint32_t output,
                                                      ZantSystemVideoMode** modes) {
    if (auto refused = refuseNullContext(context))
        return *refused;
    const kt::platform::DisplayDevice* adapter = adapterOf(context, output);
    if (adapter == nullptr || modes == nullptr)
        return ZANT_INVALID_PARAMETER;
    const DeviceName name(*adapter);

    // First pass: how many modes there are, and how many are not offered.
    uint32_t total = 0;
    uint32_t skipped = 0;
    kt::platform::DisplayModeRecord mode;
    while (total < UINT32_MAX && enumRawMode(name.text, total, mode)) {
        ++total;
        skipped += zantDevModeSkipped(mode) ? 1 : 0;
    }
    const uint32_t offered = total - skipped;
    auto* list = static_cast<ZantSystemVideoMode*>(
        std::calloc(size_t(offered) + 1, sizeof(ZantSystemVideoMode)));
    if (list == nullptr)
        return ZANT_INVALID_PARAMETER;

    // Second pass: the offered modes in mode-number order, never more than
    // the first pass counted, so the end record stays all zero.
    uint32_t written = 0;
    for (uint32_t number = 0; written < offered && enumRawMode(name.text, number, mode); ++number)
        if (!zantDevModeSkipped(mode))
            list[written++] = {mode.pelsWidth, mode.pelsHeight, mode.displayFrequency};
    *modes = list;
    return ZANT_NO_ERROR;
}

// Tests the mode first and applies it only when the test passed. A failed
// apply (a negative DISP_CHANGE_ code) is reported as 1 rather than taken
// for success; DISP_CHANGE_RESTART counts as done, the mode being stored.
ZANT_API int32_t ZANT_CALL zantSetSystemCurrentVideoMode(ZantContext context, uint32_t output,
                                                         uint32_t width, uint32_t height,
                                                         uint32_t refresh) {
    if (auto refused = refuseNullContext(context))
        return *refused;
    const kt::platform::DisplayDevice* adapter = adapterOf(context, output);
    if (adapter == nullptr)
        return ZANT_INVALID_PARAMETER;
    const InteractiveDesktop desktop;
    if (!desktop.entered())
        return ZANT_DEVICE_NOT_FOUND;

    kt::platform::DisplayModeRecord mode = freshModeRecord();
    mode.fields = kModeFields;
    mode.bitsPerPel = kDesktopBitsPerPel;
    mode.pelsWidth = width;
    mode.pelsHeight = height;
    mode.displayFrequency = refresh;
    // The secondary output goes directly to the right of the primary.
    if (output == ZANT_VIDEOOUT_SECONDARY) {
        kt::platform::DisplayModeRecord primary = freshModeRecord();
        if (!displaySettings().enumDisplaySettings(DeviceName(context->device).text,
                                                   settings::kEnumCurrentSettings, primary, 0))
            return ZANT_DEVICE_NOT_FOUND;
        mode.fields |= settings::kFieldPosition;
        mode.positionX = int32_t(primary.pelsWidth);
        mode.positionY = 0;
    }

    const DeviceName name(*adapter);
    if (displaySettings().changeDisplaySettings(name.text, mode,
                                                settings::kUpdateRegistry | settings::kTest) !=
        settings::kChangeSuccessful)
        return ZANT_INVALID_PARAMETER;
    const int32_t applied = displaySettings().changeDisplaySettings(
        name.text, mode, settings::kUpdateRegistry | settings::kReset);
    return resultOf(applied >= settings::kChangeSuccessful);
}

ZANT_API int32_t ZANT_CALL zantGetSystemCurrentVideoMode(ZantContext context, uint32_t output,
                                                         uint32_t* width, uint32_t* height,
                                                         uint32_t* refresh) {
    if (auto refused = refuseNullContext(context))
        return *refused;
    const kt::platform::DisplayDevice* adapter = adapterOf(context, output);
    if (adapter == nullptr || width == nullptr || height == nullptr || refresh == nullptr)
        return ZANT_INVALID_PARAMETER;
    kt::platform::DisplayModeRecord mode = freshModeRecord();
    if (displaySettings().enumDisplaySettings(DeviceName(*adapter).text,
                                              settings::kEnumCurrentSettings, mode, 0)) {
        *width = mode.pelsWidth;
        *height = mode.pelsHeight;
        *refresh = mode.displayFrequency;
        return ZANT_NO_ERROR;
    }
    const uint32_t lastError = displaySettings().lastError();
    if (!isHeadWithoutMode(lastError)) {
        std::fprintf(stderr, "Error: EnumDisplaySettingsEx %d\n", int(lastError));
        return ZANT_DEVICE_NOT_FOUND;
    }
    *width = 0;
    *height = 0;
    *refresh = 0;
    return ZANT_NO_ERROR;
}

ZANT_API int32_t ZANT_CALL zantSetEnhancedVideoMode(ZantContext context, uint32_t mode) {
    if (auto refused = refuseStockAdapter(context))
        return *refused;
    if (!enhancedModeAccepted(context, mode))
        return ZANT_INVALID_PARAMETER;
    return resultOf(escape::boardSet<BoardSubfunction::SetEnhancedVideoMode>(context->hdc, mode));
}

ZANT_API int32_t ZANT_CALL zantGetEnhancedVideoMode(ZantContext context, uint32_t* mode) {
    if (auto refused = refuseStockAdapter(context))
        return *refused;
    if (mode == nullptr)
        return ZANT_INVALID_PARAMETER;
    return resultOf(escape::boardGet<BoardSubfunction::GetEnhancedVideoMode>(context->hdc, mode));
}

ZANT_API int32_t ZANT_CALL zantPreSetModeDynamic(ZantContext context, uint32_t value0,
                                                 uint32_t value1, uint32_t value2,
                                                 uint32_t value3) {
    if (auto refused = refuseStockAdapter(context))
        return *refused;
    return resultOf(escape::boardSet<BoardSubfunction::PreSetModeDynamic>(context->hdc, value0,
                                                                          value1, value2, value3));
}

ZANT_API int32_t ZANT_CALL zantSetModeDynamic(ZantContext context, uint32_t value) {
    if (auto refused = refuseStockAdapter(context))
        return *refused;
    return resultOf(escape::boardSet<BoardSubfunction::SetModeDynamic>(context->hdc, value));
}

} // extern "C"
