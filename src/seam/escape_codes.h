// The escapes of the boards' display driver, named once for the library that
// sends them, the simulated driver that answers them and the tests: the two
// escapes that carry a subfunction in word 1 of their header (the driver
// query escape and the board escape), their subfunctions, and the direct
// board escapes, one escape code per operation. The values are the driver's
// wire values.
#pragma once

#include <cstdint>

namespace kt::platform::escape {

// Driver query escape: 16-byte header {size, subfunction, parameter, 0};
// 0 answers success.
inline constexpr int32_t kDriverQueryEscape = 0x7306;

// Board escape: 8-byte header {size, subfunction}, then the argument words;
// a non-zero answer is success.
inline constexpr int32_t kBoardEscape = 0x6000060;

// The subfunctions of the driver query escape.
enum class QuerySubfunction : uint32_t {
    GetRegistryPath = 0x110004,   // the driver's registry key path
    GetDeviceId = 0x140005,       // the adapter's PCI device id
    SetStockGammaRamp = 0x120007, // a stock adapter's 256-entry ramp for one output
};

// The subfunctions of the board escape: dense, 0x80000000 to 0x8000003D. A
// subfunction no library function sends keeps its code in its name.
enum class BoardSubfunction : uint32_t {
    GetGammaValues = 0x80000000,
    SetGammaValues = 0x80000001,
    GetGammaEnable = 0x80000002,
    SetGammaEnable = 0x80000003,
    SetGammaRamp = 0x80000004,
    GetGammaRamp = 0x80000005,
    GetCustomModeCount = 0x80000006,
    GetCustomModes = 0x80000007,
    SetCustomModes = 0x80000008,
    GetDeviceId = 0x80000009,
    GetNumberOfChips = 0x8000000A,
    SetGenlockMode = 0x8000000B,
    GetGenlockMode = 0x8000000C,
    SetSwapInterval = 0x8000000D,
    GetSwapInterval = 0x8000000E,
    SetSwapTimeout = 0x8000000F,
    GetSwapTimeout = 0x80000010,
    SetVideoDelay = 0x80000011,
    GetVideoDelay = 0x80000012,
    SetChannelLockMode = 0x80000013,
    GetChannelLockMode = 0x80000014,
    Unused15 = 0x80000015,    // a command without data
    Unused16 = 0x80000016,    // a command without data
    UnusedSet17 = 0x80000017, // keeps one word
    UnusedGet18 = 0x80000018, // answers the word UnusedSet17 kept
    SetGenlockMethod = 0x80000019,
    GetGenlockMethod = 0x8000001A,
    SetChannelLockTestMode = 0x8000001B,
    GetChannelLockTestValue = 0x8000001C,
    SetVideoOverlapEnable = 0x8000001D,
    GetVideoOverlapEnable = 0x8000001E,
    SetVideoOverlapPixels = 0x8000001F,
    GetVideoOverlapPixels = 0x80000020,
    SetSensorMode = 0x80000021,
    GetSensorMode = 0x80000022,
    SetSyncMode = 0x80000023,
    GetSyncMode = 0x80000024,
    SetSpatialTilingMode = 0x80000025,
    GetSpatialTilingMode = 0x80000026,
    SetSpatialTile = 0x80000027,
    GetSpatialTile = 0x80000028,
    SetIntraSpatialTileMode = 0x80000029,
    GetIntraSpatialTileMode = 0x8000002A,
    SetIntraSpatialTile = 0x8000002B,
    GetIntraSpatialTile = 0x8000002C,
    SetSupertilingMode = 0x8000002D,
    GetSupertilingMode = 0x8000002E,
    SetExtTIEnable = 0x8000002F,
    GetExtTIEnable = 0x80000030,
    SetExtTIAttributes = 0x80000031,
    GetExtTIAttributes = 0x80000032,
    SetMultiChipAntialiasingMode = 0x80000033,
    GetMultiChipAntialiasingMode = 0x80000034,
    SetEnhancedVideoMode = 0x80000035,
    GetEnhancedVideoMode = 0x80000036,
    PreSetModeDynamic = 0x80000037,
    SetModeDynamic = 0x80000038,
    VerticalSyncAlign = 0x80000039,
    GetCurrentTiming = 0x8000003A,
    GetSensorBlock = 0x8000003B,
    UnusedSet3C = 0x8000003C, // keeps one word that nothing answers
    DumpEventFile = 0x8000003D,
};

inline constexpr BoardSubfunction kFirstBoardSubfunction = BoardSubfunction::GetGammaValues;
inline constexpr BoardSubfunction kLastBoardSubfunction = BoardSubfunction::DumpEventFile;

// The direct board escapes: no header, the raw argument words as input. The
// DCM controls of the master and the slave side, their FIFO resets, and the
// registers of the LM80 monitoring chips.
enum class DirectEscape : int32_t {
    ResetMasterDCMs = 0x600003A,
    SetMasterDCMsInput = 0x600003B,
    SetMasterDCMsAnalog = 0x600003C,
    SetMasterDCMsDualLink = 0x600003D,
    SetMasterDCMsHighSingleLink = 0x600003E,
    ResetSlaveDCMs = 0x600003F,
    SetSlaveDCMsInput = 0x6000040,
    SetSlaveDCMsAnalog = 0x6000041,
    SetSlaveDCMsDigital = 0x6000042,
    SetSlaveDCMsTertiary = 0x6000043,
    ResetMasterFifo = 0x6000044,
    ResetSlaveFifo = 0x6000045,
    SetLM80Register = 0x6000046,
    GetLM80Register = 0x6000047,
};

inline constexpr DirectEscape kFirstDirectEscape = DirectEscape::ResetMasterDCMs;
inline constexpr DirectEscape kLastDirectEscape = DirectEscape::GetLM80Register;

// The value that travels: a subfunction in word 1 of the header, a direct
// escape as the escape code.
constexpr uint32_t wireValue(QuerySubfunction subfunction) {
    return uint32_t(subfunction);
}
constexpr uint32_t wireValue(BoardSubfunction subfunction) {
    return uint32_t(subfunction);
}
constexpr int32_t wireValue(DirectEscape code) {
    return int32_t(code);
}

// The position of a board subfunction or a direct escape in code order,
// from 0: the index of its row in a table that has one for each.
constexpr uint32_t boardSubfunctionIndex(BoardSubfunction subfunction) {
    return wireValue(subfunction) - wireValue(kFirstBoardSubfunction);
}
constexpr uint32_t directEscapeIndex(DirectEscape code) {
    return uint32_t(wireValue(code) - wireValue(kFirstDirectEscape));
}
inline constexpr uint32_t kBoardSubfunctionCount = boardSubfunctionIndex(kLastBoardSubfunction) + 1;
inline constexpr uint32_t kDirectEscapeCount = directEscapeIndex(kLastDirectEscape) + 1;

constexpr bool isBoardSubfunction(uint32_t subfunction) {
    return subfunction >= wireValue(kFirstBoardSubfunction) &&
           subfunction <= wireValue(kLastBoardSubfunction);
}
constexpr bool isDirectEscape(int32_t code) {
    return code >= wireValue(kFirstDirectEscape) && code <= wireValue(kLastDirectEscape);
}

} // namespace kt::platform::escape
