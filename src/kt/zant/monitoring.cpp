// Monitoring and diagnostics: temperatures and fan speeds from the board's
// sensor block, the two LM80 hardware monitors, and the driver's event file.
#include "kt/zant/context.h"
#include "kt/zant/escape.h"

#include <cmath>
#include <cstddef>

using namespace kt::zant;
using escape::BoardSubfunction;

namespace {

constexpr uint32_t kLastLm80 = ZANT_LM80_SLAVE;

int32_t resultOf(bool succeeded) {
    return succeeded ? ZANT_NO_ERROR : ZANT_INVALID_PARAMETER;
}

// How a raw sensor byte becomes a value.
enum class Reading {
    BoardCurve,   // thermistor of the FPGA, board and memory sensors
    PackageCurve, // thermistor of the package sensors
    HalfDegrees,  // the LM80's own temperature
    FanCount,     // a fan's tachometer count
};

struct Curve {
    double offset;
    double slope;
};
constexpr Curve kBoardCurve = {65.066, 42.264};
constexpr Curve kPackageCurve = {54.468, 30.382};

constexpr uint32_t kFanCountClock = 1350000; // 0x149970
constexpr uint32_t kFanSpeedOffset = 2646;   // 0xA56

// Byte i of the sensor block fills field kSensorFields[i]; the record is
// written in this order.
struct SensorField {
    double ZantFanTempValues::*temperature; // null for a fan
    int32_t ZantFanTempValues::*fanSpeed;   // null for a temperature
    Reading reading;
};

// clang-format off
constexpr SensorField kSensorFields[escape::kSensorBlockBytes] = {
    {&ZantFanTempValues::FPGATemp,  nullptr, Reading::BoardCurve},
    {&ZantFanTempValues::LM80Temp,  nullptr, Reading::HalfDegrees},
    {nullptr, &ZantFanTempValues::r0FanSpeed, Reading::FanCount},
    {nullptr, &ZantFanTempValues::r1FanSpeed, Reading::FanCount},
    {&ZantFanTempValues::r0PkgTemp, nullptr, Reading::PackageCurve},
    {&ZantFanTempValues::r1PkgTemp, nullptr, Reading::PackageCurve},
    {&ZantFanTempValues::r0BrdTemp, nullptr, Reading::BoardCurve},
    {&ZantFanTempValues::r1BrdTemp, nullptr, Reading::BoardCurve},
    {&ZantFanTempValues::r0MemTemp, nullptr, Reading::BoardCurve},
    {&ZantFanTempValues::r1MemTemp, nullptr, Reading::BoardCurve},
};
// clang-format on

// A raw 0 means no reading: 0.0.
double thermistorCelsius(const Curve& curve, uint8_t raw) {
    return raw == 0 ? 0.0 : curve.offset - curve.slope * std::log(0.01 * raw);
}

// Unsigned 32-bit division; for raw 1 to 255 the speed is at least 1.
int32_t fanSpeed(uint8_t raw) {
    return raw == 0 ? 0 : int32_t(kFanCountClock / (2u * raw) - kFanSpeedOffset);
}

double temperatureOf(Reading reading, uint8_t raw) {
    if (reading == Reading::HalfDegrees)
        return 0.5 * raw; // 0 gives 0.0 by the same formula
    return thermistorCelsius(reading == Reading::PackageCurve ? kPackageCurve : kBoardCurve, raw);
}

void convertSensorBlock(const uint8_t (&block)[escape::kSensorBlockBytes],
                        ZantFanTempValues& values) {
    for (size_t i = 0; i < escape::kSensorBlockBytes; ++i) {
        const SensorField& field = kSensorFields[i];
        if (field.reading == Reading::FanCount)
            values.*field.fanSpeed = fanSpeed(block[i]);
        else
            values.*field.temperature = temperatureOf(field.reading, block[i]);
    }
}

} // namespace

extern "C" {

ZANT_API int32_t ZANT_CALL zantGetFanTempValues(ZantContext context, uint32_t sensorSet,
                                                ZantFanTempValues* values) {
    if (auto refused = refuseStockAdapter(context))
        return *refused;
    if (values == nullptr)
        return ZANT_INVALID_PARAMETER;
    static_assert(escape::boardEscapeRow(BoardSubfunction::GetSensorBlock).answerBytes ==
                  escape::kSensorBlockBytes);
    uint8_t block[escape::kSensorBlockBytes];
    if (!escape::sendBoardEscape(context->hdc, BoardSubfunction::GetSensorBlock, &sensorSet, 1,
                                 nullptr, 0, block, sizeof block))
        return ZANT_INVALID_PARAMETER;
    convertSensorBlock(block, *values);
    return ZANT_NO_ERROR;
}

ZANT_API int32_t ZANT_CALL zantSetLM80RegValue(ZantContext context, uint32_t lm80, uint32_t reg,
                                               uint32_t value) {
    if (auto refused = refuseStockAdapter(context))
        return *refused;
    if (lm80 > kLastLm80)
        return ZANT_INVALID_PARAMETER;
    const uint32_t request[3] = {lm80, reg, value};
    return resultOf(escape::sendDirectEscape(context->hdc, escape::DirectEscape::SetLM80Register,
                                             request, sizeof request, nullptr, 0));
}

// The driver writes the register value straight into the caller's variable.
ZANT_API int32_t ZANT_CALL zantGetLM80RegValue(ZantContext context, uint32_t lm80, uint32_t reg,
                                               uint32_t* value) {
    if (auto refused = refuseStockAdapter(context))
        return *refused;
    if (lm80 > kLastLm80 || value == nullptr)
        return ZANT_INVALID_PARAMETER;
    const uint32_t request[3] = {lm80, reg, 0};
    return resultOf(escape::sendDirectEscape(context->hdc, escape::DirectEscape::GetLM80Register,
                                             request, sizeof request, value, sizeof *value));
}

ZANT_API int32_t ZANT_CALL zantDumpEventFile(ZantContext context) {
    if (auto refused = refuseStockAdapter(context))
        return *refused;
    return resultOf(escape::boardSet<BoardSubfunction::DumpEventFile>(context->hdc));
}

} // extern "C"
