// Opens a context on the first board (or stock adapter) of the machine and
// prints what the library found. On Linux the machine is the simulated one:
// set KTSIM_HOME to choose its home, and use the ktsim tool to change it.
#include "kt/zant.h"
#include "kt/zant/context.h" // for the driver key path, which has no public getter

#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include "platform/sim/admin/admin.h" // to read the simulated machine's trace

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>
#endif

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

// Gamma 2.2 on output 0, the timing the board generates, the desktop modes of
// output 0 and the board's temperatures and fans. A stock adapter offers none
// of the board's own functions: that answer is expected.
void showVideoAndHealth(ZantContext context, Report& report) {
    const bool stock = context->isStockAdapter != 0;
    const auto answered = [&](const char* label, int32_t result) {
        if (stock && result == ZANT_FUNCTION_NOT_SUPPORTED)
            return false;
        return report.check(label, result);
    };

    float red = 0, green = 0, blue = 0;
    if (answered("zantSetGammaValues",
                 zantSetGammaValues(context, ZANT_VIDEOOUT_PRIMARY, 2.2f, 2.2f, 2.2f)) &&
        answered("zantGetGammaValues",
                 zantGetGammaValues(context, ZANT_VIDEOOUT_PRIMARY, &red, &green, &blue)))
        std::printf("gamma output 0:  %.2f %.2f %.2f\n", red, green, blue);

    ZantVideoTiming timing{};
    if (answered("zantGetCurrentVideoTiming", zantGetCurrentVideoTiming(context, &timing)))
        std::printf("video timing:    %u x %u, pixel clock %u kHz, total %u x %u, %u Hz\n",
                    timing.hDisplay, timing.vDisplay, timing.pixelClock, timing.hTotal,
                    timing.vTotal, timing.vRefresh);

    uint32_t width = 0, height = 0, refresh = 0;
    if (answered("zantGetSystemCurrentVideoMode",
                 zantGetSystemCurrentVideoMode(context, ZANT_VIDEOOUT_PRIMARY, &width, &height,
                                               &refresh)))
        std::printf("desktop mode:    %u x %u at %u Hz\n", width, height, refresh);
    ZantSystemVideoMode* modes = nullptr;
    if (answered("zantGetSystemVideoModeList",
                 zantGetSystemVideoModeList(context, ZANT_VIDEOOUT_PRIMARY, &modes))) {
        std::printf("desktop modes:  ");
        for (const ZantSystemVideoMode* mode = modes; mode->width != 0; ++mode)
            std::printf(" %ux%u@%u", mode->width, mode->height, mode->refresh);
        std::printf("\n");
        std::free(modes); // the list belongs to the caller
    }

    for (uint32_t set = 0; set < 2; ++set) {
        ZantFanTempValues values{};
        if (!answered("zantGetFanTempValues", zantGetFanTempValues(context, set, &values)))
            continue;
        std::printf("sensors set %u:   FPGA %.1f C, LM80 %.1f C, fans %d / %d rpm\n", set,
                    values.FPGATemp, values.LM80Temp, values.r0FanSpeed, values.r1FanSpeed);
        std::printf("                 package %.1f / %.1f C, board %.1f / %.1f C, "
                    "memory %.1f / %.1f C\n",
                    values.r0PkgTemp, values.r1PkgTemp, values.r0BrdTemp, values.r1BrdTemp,
                    values.r0MemTemp, values.r1MemTemp);
    }
}

#ifndef _WIN32
// The simulated machine's trace, from line `first` on.
std::vector<nlohmann::json> traceFrom(size_t first) {
    std::vector<nlohmann::json> lines;
    std::ifstream file(kt::sim::admin::tracePath());
    std::string text;
    for (size_t number = 0; std::getline(file, text); ++number)
        if (number >= first)
            lines.push_back(nlohmann::json::parse(text, nullptr, false));
    return lines;
}

// What the genlock change did beyond its escape, as the trace shows it.
void printSessionAndProgram(const std::vector<nlohmann::json>& lines) {
    for (const nlohmann::json& line : lines) {
        if (!line.is_object() || line.value("kind", "") == "escape" ||
            line.value("kind", "") == "registry")
            continue;
        const std::string where =
            line.value("station", "") + line.value("desktop", "") + line.value("path", "");
        if (line.value("op", "") == "runProgram")
            std::printf("  %-24s %s -> %s\n", "ran", line.value("file", "").c_str(),
                        line.value("ok", false)
                            ? ("exit " + std::to_string(line.value("exitCode", 0))).c_str()
                            : "not started");
        else
            std::printf("  %-24s %s%s\n", line.value("op", "").c_str(), where.c_str(),
                        line.value("ok", false) ? "" : " (failed)");
    }
}
#endif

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

const char* genlockName(uint32_t mode) {
    static const char* const names[] = {"slave", "master", "slave external"};
    return mode < 3 ? names[mode] : "unknown";
}

// Puts the board into genlock master, which runs the cleanup program on the
// interactive desktop, and reads the mode back. On the simulated machine the
// trace shows the move to the input desktop, the program's run and the way
// back.
int32_t showGenlock(ZantContext context) {
#ifndef _WIN32
    bool tracing = false;
    kt::sim::admin::traceEnabled(tracing);
    kt::sim::admin::setTrace(true);
    const size_t before = traceFrom(0).size();
#endif
    const int32_t result = zantSetGenlockMode(context, ZANT_GENLOCK_MASTER);
    if (result == ZANT_NO_ERROR)
        std::printf("genlock master:  set, cleanup program run\n");
#ifndef _WIN32
    printSessionAndProgram(traceFrom(before));
    kt::sim::admin::setTrace(tracing);
    if (result == ZANT_DEVICE_NOT_FOUND)
        std::printf("  (a home made before Tarnwick was built has no cleanup program: "
                    "`ktsim init --force` links it)\n");
#endif
    uint32_t mode = 0;
    if (zantGetGenlockMode(context, &mode) == ZANT_NO_ERROR)
        std::printf("genlock mode:    %s (%u)\n", genlockName(mode), mode);
    return result;
}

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
    showVideoAndHealth(context, report);
    if (context->isStockAdapter == 0)
        report.check("zantSetGenlockMode", showGenlock(context));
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
