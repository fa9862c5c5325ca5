// Opens a context on the first board (or stock adapter) of the machine and
// prints what the library found. On Linux the machine is the simulated one:
// set KTSIM_HOME to choose its home, and use the ktsim tool to change it.
#include "kt/zant.h"
#include "kt/zant/context.h" // for the driver key path, which has no public getter

#include <cstdio>
#if defined(KT_DEMO_DEVICE)
#include "kt/obx.h"
#endif

namespace {

struct BoardModel {
    uint32_t deviceId;
    const char* name;
};

constexpr BoardModel kModels[] = {
    {ZANT_DEVID_KT710D_64M, "Vantix 710d, 64 MB"},
    {ZANT_DEVID_KT710Q_64M, "Vantix 710q, 64 MB"},
    {ZANT_DEVID_KT710D_128M, "Vantix 710d, 128 MB"},
    {ZANT_DEVID_KT710Q_128M, "Vantix 710q, 128 MB"},
    {ZANT_DEVID_KT720D_256M, "Vantix 720d, 256 MB"},
    {ZANT_DEVID_KT720Q_256M, "Vantix 720q, 256 MB"},
    {ZANT_DEVID_KT725D_256M, "Vantix 725d, 256 MB"},
    {ZANT_DEVID_KT725Q_256M, "Vantix 725q, 256 MB"},
};

const char* modelName(ZantContext context, uint32_t deviceId) {
    if (context->isStockAdapter != 0)
        return "stock adapter";
    for (const BoardModel& model : kModels)
        if (model.deviceId == deviceId)
            return model.name;
    return "unknown board";
}

const char* resultName(int32_t result) {
    static const char* const names[] = {"ZANT_NO_ERROR", "ZANT_INVALID_PARAMETER",
                                        "ZANT_FUNCTION_NOT_SUPPORTED", "ZANT_DEVICE_NOT_FOUND"};
    return result >= 0 && result <= 3 ? names[result] : "unknown result";
}

// Counts the queries that failed, each reported on standard error with its
// result code, so that the demo's exit status tells whether it all worked.
struct Report {
    int failures = 0;

    bool check(const char* label, int32_t result) {
        if (result == ZANT_NO_ERROR)
            return true;
        std::fprintf(stderr, "zant_demo: %s failed: %s (%d)\n", label, resultName(result),
                     static_cast<int>(result));
        ++failures;
        return false;
    }
};

void printMatrix(const char* label, const float (&matrix)[16]) {
    for (int row = 0; row < 4; ++row)
        std::printf("%-17s%6.2f %6.2f %6.2f %6.2f\n", row == 0 ? label : "", matrix[4 * row],
                    matrix[4 * row + 1], matrix[4 * row + 2], matrix[4 * row + 3]);
}

// Sets a few rendering options and chip 0's pre-matrix, reads them back from
// the registry, where the driver picks them up, then puts the old values
// back so that the demo leaves the machine as it found it.
void showRenderingOptions(ZantContext context, Report& report) {
    if (context->isStockAdapter != 0) {
        std::printf("rendering:       board options are not offered by a stock adapter\n");
        return;
    }
    uint32_t oldAnisotropy = 0, oldPreference = 0;
    float oldDistance = 0;
    float oldPre[16] = {};
    if (!report.check("zantGetMaxAnisotropy", zantGetMaxAnisotropy(context, &oldAnisotropy)) ||
        !report.check("zantGetTexturePreference",
                      zantGetTexturePreference(context, &oldPreference)) ||
        !report.check("zantGetStereoFocalDistance",
                      zantGetStereoFocalDistance(context, &oldDistance)) ||
        !report.check("zantGetPreMatrix", zantGetPreMatrix(context, 0, oldPre)))
        return;
    // A quarter-turn about z, moved 10 units along x.
    const float pre[16] = {0, -1, 0, 10, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const int32_t set = zantSetMaxAnisotropy(context, 8) |
                        zantSetTexturePreference(context, ZANT_TEX_PREF_HIGH_QUALITY) |
                        zantSetStereoFocalDistance(context, 2.5f) |
                        zantSetPreMatrix(context, 0, pre);
    if (!report.check("setting the rendering options", set))
        return;
    uint32_t anisotropy = 0, preference = 0;
    float distance = 0;
    float readPre[16] = {}, readPost[16] = {};
    zantGetMaxAnisotropy(context, &anisotropy);
    zantGetTexturePreference(context, &preference);
    zantGetStereoFocalDistance(context, &distance);
    zantGetPreMatrix(context, 0, readPre);
    zantGetPostMatrix(context, 0, readPost);
    std::printf("max anisotropy:  %u (was %u)\n", anisotropy, oldAnisotropy);
    std::printf("texture pref.:   %u (was %u)\n", preference, oldPreference);
    std::printf("stereo focus:    %g (was %g)\n", double(distance), double(oldDistance));
    printMatrix("chip 0 pre:", readPre);
    printMatrix("chip 0 post:", readPost);

    zantSetMaxAnisotropy(context, oldAnisotropy);
    zantSetTexturePreference(context, oldPreference);
    zantSetStereoFocalDistance(context, oldDistance);
    zantSetPreMatrix(context, 0, oldPre);
}

#if defined(KT_DEMO_DEVICE)
// The video-processor device: find it, put it into stereo mode for the
// board's current timing and print the shutter phase that gave.
void showVideoProcessor(Report& report) {
    int present = 0;
    obxIsObxPresent(&present);
    if (present == 0) {
        std::printf("video processor: not present\n");
        return;
    }
    const int mode = obxSetMode(OBX_MODE_STEREO);
    int phase = 0;
    if (mode != OBX_ERROR_NO_ERROR) {
        std::fprintf(stderr, "zant_demo: obxSetMode(OBX_MODE_STEREO) failed: %d\n", mode);
        ++report.failures;
    } else if (obxGetShutterPhase(&phase) == OBX_ERROR_NO_ERROR) {
        std::printf("video processor: stereo mode, shutter phase at line %d\n", phase);
    } else {
        std::fprintf(stderr, "zant_demo: obxGetShutterPhase failed\n");
        ++report.failures;
    }
}
#endif

} // namespace

int main() {
    ZantContext context = zantInit();
    if (context == nullptr) {
        std::fprintf(stderr, "zant_demo: no board or stock adapter found\n");
        return 1;
    }
    std::printf("adapter:         %s (%s)\n", context->device.deviceString,
                context->device.deviceName);
    if (context->hasSecondary != 0)
        std::printf("secondary head:  %s (%s)\n", context->deviceSecondary.deviceString,
                    context->deviceSecondary.deviceName);

    Report report;
    uint32_t deviceId = 0;
    if (report.check("zantGetDeviceId", zantGetDeviceId(context, &deviceId)))
        std::printf("model:           %s\ndevice id:       0x%X\n", modelName(context, deviceId),
                    deviceId);

    uint32_t chips = 0;
    if (report.check("zantGetNumChips", zantGetNumChips(context, &chips)))
        std::printf("chips:           %u\n", chips);

    // A stock adapter has no driver version to read: that answer is expected.
    uint32_t major = 0, minor = 0, build = 0;
    const int32_t version = zantGetDriverVersion(context, &major, &minor, &build);
    if (context->isStockAdapter != 0 && version == ZANT_FUNCTION_NOT_SUPPORTED)
        std::printf("driver version:  not offered by a stock adapter\n");
    else if (report.check("zantGetDriverVersion", version))
        std::printf("driver version:  %u.%u.%u\n", major, minor, build);

    std::printf("driver key:      HKEY_LOCAL_MACHINE\\%s\n", context->driverKeyPath);
    showRenderingOptions(context, report);
    zantTakedown(context);
#if defined(KT_DEMO_DEVICE)
    showVideoProcessor(report);
#endif
    if (report.failures != 0) {
        std::fprintf(stderr, "zant_demo: %d of the queries failed\n", report.failures);
        return 1;
    }
    return 0;
}
