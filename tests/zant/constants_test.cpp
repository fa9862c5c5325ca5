// Every constant of the public header, with the value and type callers rely
// on, in the order the scripting binding installs them.
#include "kt/zant.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace {

// One row of the table. Both values are held as double so that int and double constants fit the
// same struct; a double holds a 32-bit int exactly, so nothing is lost.
struct Constant {
    const char* name;
    double value;     // as the header defines it
    double expected;  // as callers rely on it
    const char* type; // the two gamma bounds are doubles, every other constant an int
};

// Names the type exactly, without dropping qualifiers: a constant declared as const int would give
// "other", because decltype keeps the const, and the test would then fail.
template <typename T> constexpr const char* typeName() {
    return std::is_same_v<T, int> ? "int" : std::is_same_v<T, double> ? "double" : "other";
}

// The name is used four ways: as text for messages, as the value, as the source of the type, and
// beside the expected value. The # operator takes the argument unexpanded, so the text stays the
// constant's name even if the constant is a macro.
#define ROW(name, value)                                                                           \
    Constant {                                                                                     \
#name, double(name), double(value), typeName < decltype(name)>()                           \
    }

// The expected numbers are literals on purpose, since a row that used another constant would
// follow a change instead of catching it. The device ids run from 0x501 to 0x504 and from 0x507 to
// 0x50A, with a gap between. The test cannot see a constant that has no row, so a new one must be
// added by hand.
constexpr Constant kConstants[] = {
    ROW(ZANT_DISABLE, 0),
    ROW(ZANT_ENABLE, 1),
    ROW(ZANT_VIDEOOUT_PRIMARY, 0),
    ROW(ZANT_VIDEOOUT_SECONDARY, 1),
    ROW(ZANT_MAX_SWAP_INTERVAL, 15),
    ROW(ZANT_DEVID_KT710D_64M, 0x501),
    ROW(ZANT_DEVID_KT710Q_64M, 0x502),
    ROW(ZANT_DEVID_KT710D_128M, 0x503),
    ROW(ZANT_DEVID_KT710Q_128M, 0x504),
    ROW(ZANT_DEVID_KT720D_256M, 0x507),
    ROW(ZANT_DEVID_KT720Q_256M, 0x508),
    ROW(ZANT_DEVID_KT725D_256M, 0x509),
    ROW(ZANT_DEVID_KT725Q_256M, 0x50A),
    ROW(ZANT_SUPERTILING_DISABLE, 0),
    ROW(ZANT_SUPERTILING_2X, 2),
    ROW(ZANT_SUPERTILING_4X, 4),
    ROW(ZANT_MAX_MAX_ANISOTROPY, 16),
    ROW(ZANT_NO_ERROR, 0),
    ROW(ZANT_INVALID_PARAMETER, 1),
    ROW(ZANT_FUNCTION_NOT_SUPPORTED, 2),
    ROW(ZANT_DEVICE_NOT_FOUND, 3),
    ROW(ZANT_GENLOCK_SLAVE, 0),
    ROW(ZANT_GENLOCK_MASTER, 1),
    ROW(ZANT_GENLOCK_SLAVE_EXTERNAL, 2),
    ROW(ZANT_GENLOCK_METHOD_1, 1),
    ROW(ZANT_GENLOCK_METHOD_2, 2),
    ROW(ZANT_CHANLOCK_DISABLE, 0),
    ROW(ZANT_CHANLOCK_MASTER_RTK, 1),
    ROW(ZANT_CHANLOCK_MASTER, 2),
    ROW(ZANT_CHANLOCK_SLAVE, 3),
    ROW(ZANT_CHANLOCK_END, 4),
    ROW(ZANT_CHANLOCK_TEST_ENABLE_0, 0),
    ROW(ZANT_CHANLOCK_TEST_ENABLE_1, 1),
    ROW(ZANT_CHANLOCK_TEST_DISABLE, 2),
    ROW(ZANT_MIN_GAMMA_VALUE, 0.0),
    ROW(ZANT_MAX_GAMMA_VALUE, 4.0),
    ROW(ZANT_MULTI_MSAA_HALF_HALF, 0),
    ROW(ZANT_MULTI_MSAA_QUARTER_HALF, 1),
    ROW(ZANT_MULTI_MSAA_HALF_ALL, 2),
    ROW(ZANT_MULTI_MSAA_QUARTER_ALL, 3),
    ROW(ZANT_MULTI_MSAA_DISABLE, 4),
    ROW(ZANT_SPATIAL_TILING_DISABLE, 0),
    ROW(ZANT_SPATIAL_TILING_ENABLE, 1),
    ROW(ZANT_SPATIAL_TILING_ENABLE_SCISSOR, 2),
    ROW(ZANT_EVIDEO_MODE_DISABLED, 0),
    ROW(ZANT_EVIDEO_MODE_MULTISYSTEM_STEREO, 1),
    ROW(ZANT_EVIDEO_MODE_DUO, 2),
    ROW(ZANT_EVIDEO_MODE_PASSIVE_STEREO, 3),
    ROW(ZANT_EVIDEO_MODE_ACTIVE_STEREO, 4),
    ROW(ZANT_EVIDEO_MODE_DUO_ACTIVE_STEREO, 5),
    ROW(ZANT_SENSOR_MODE_DISABLE, 0),
    ROW(ZANT_SENSOR_MODE_8BIT, 1),
    ROW(ZANT_SENSOR_MODE_16BIT, 2),
    ROW(ZANT_SENSOR_MODE_16BIT_MULTISAMPLE, 3),
    ROW(ZANT_ANISO_TYPE_DISABLE, 0),
    ROW(ZANT_ANISO_TYPE_PERFORMANCE, 1),
    ROW(ZANT_ANISO_TYPE_QUALITY, 2),
    ROW(ZANT_TEX_PREF_HIGH_PERFORMANCE, 0),
    ROW(ZANT_TEX_PREF_PERFORMANCE, 1),
    ROW(ZANT_TEX_PREF_QUALITY, 2),
    ROW(ZANT_TEX_PREF_HIGH_QUALITY, 3),
    ROW(ZANT_SYNC_ON_GREEN, 0),
    ROW(ZANT_SYNC_COMPOSITE, 1),
    ROW(ZANT_SYNC_SEPARATE, 2),
    ROW(ZANT_LM80_MASTER, 0),
    ROW(ZANT_LM80_SLAVE, 1),
};

#undef ROW

TEST(PublicHeader, EveryConstantHasItsValueAndType) {
    for (const Constant& constant : kConstants) {
        SCOPED_TRACE(constant.name);
        // Exact comparison is right here: the ints and the bounds 0.0 and 4.0 are all represented
        // exactly in a double.
        EXPECT_EQ(constant.value, constant.expected);
        const std::string name = constant.name;
        // The expected type follows from the name: only the two names ending in _GAMMA_VALUE may
        // be double. The text is compared, not the pointers, because equal string literals need
        // not share an address.
        EXPECT_STREQ(constant.type, name.ends_with("_GAMMA_VALUE") ? "double" : "int");
    }
}

} // namespace
