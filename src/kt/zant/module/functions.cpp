// The 129 function wrappers of _zant, one table row per library function in
// method-table order: the function, then one argument kind per parameter
// (see wrap.h). Context: the context; Int: an integer argument ("O");
// ParsedInt / ParsedFloat / ParsedString: "i" / "f" / "s"; Out*: an
// out-parameter returned after the code; Matrix / Positions / Modes: a list
// argument; LongPlace / UnsignedLongPlace: the typed answer place.
//
// A row marked LATER names a library function that this build does not have
// yet: the build leaves it out of the module.
#include "kt/zant/module/functions.h"

#include "kt/zant/module/wrap.h"

namespace kt::zant::module {
namespace {

using namespace wrap;

#define ROW(function, ...)                                                                         \
    Wrapper<&function, bind::Text{#function} __VA_OPT__(, ) __VA_ARGS__>::method(),
#define LATER(function, ...)

// clang-format off
constexpr PyMethodDef kFunctionMethods[] = {
    ROW(zantInit)
    ROW(zantInitDisplay, ParsedString)
    ROW(zantTakedown, ReleasedContext)
    ROW(zantGetDeviceId, Context, OutInt)
    ROW(zantGetNumChips, Context, OutInt)
    LATER(zantSetGenlockMode, Context, Int)
    LATER(zantGetGenlockMode, Context, OutInt)
    LATER(zantSetChanlockMode, Context, Int)
    LATER(zantGetChanlockMode, Context, OutInt)
    LATER(zantSetChanlockTestMode, Context, Int)
    LATER(zantGetChanlockTestValue, Context, OutInt)
    LATER(zantSetSwapInterval, Context, Int)
    LATER(zantGetSwapInterval, Context, OutInt)
    LATER(zantSetSwapTimeout, Context, Int)
    LATER(zantGetSwapTimeout, Context, OutInt)
    LATER(zantSetVideoDelay, Context, Int, Int)
    LATER(zantGetVideoDelay, Context, Int, OutInt)
    ROW(zantSetSpatialTilingMode, Context, Int)
    ROW(zantGetSpatialTilingMode, Context, OutInt)
    ROW(zantSetSpatialTile, Context, Int, Int, Int, Int)
    ROW(zantGetSpatialTile, Context, OutInt, OutInt, OutInt, OutInt)
    ROW(zantSetIntraSpatialTileMode, Context, Int)
    ROW(zantGetIntraSpatialTileMode, Context, OutInt)
    ROW(zantSetIntraSpatialTile, Context, Int, Int, Int, Int, Int)
    ROW(zantGetIntraSpatialTile, Context, OutInt, OutInt, OutInt, OutInt, OutInt)
    ROW(zantSetSupertilingMode, Context, Int)
    ROW(zantGetSupertilingMode, Context, OutInt)
    ROW(zantSetSupertileState, Context, Int, Int, Int, Int, Int, Int, Int)
    ROW(zantGetSupertileState, Context, Int, OutInt, OutInt, OutInt, OutInt, OutInt, OutInt)
    LATER(zantSetGammaValues, Context, Int, ParsedFloat, ParsedFloat, ParsedFloat)
    LATER(zantGetGammaValues, Context, Int, OutFloat, OutFloat, OutFloat)
    LATER(zantSetDigitalGammaEnable, Context, Int, Int)
    LATER(zantGetDigitalGammaEnable, Context, Int, OutInt)
    LATER(zantSetAnalogGammaEnable, Context, Int, Int)
    LATER(zantGetAnalogGammaEnable, Context, Int, OutInt)
    LATER(zantGetCurrentVideoTiming, Context, OutTiming)
    ROW(zantSetMaxAnisotropy, Context, Int)
    ROW(zantGetMaxAnisotropy, Context, OutInt)
    ROW(zantSetExtMSAASamples, Context, Int)
    ROW(zantGetExtMSAASamples, Context, OutInt)
    ROW(zantSetExtMSAASamplePos, Context, Int, ParsedFloat, ParsedFloat)
    ROW(zantGetExtMSAASamplePos, Context, Int, OutFloat, OutFloat)
    ROW(zantSetExtTransparencyOffset, Context, Int, ParsedFloat)
    ROW(zantGetExtTransparencyOffset, Context, Int, OutFloat)
    ROW(zantSetStereoAbsolute, Context, Int)
    ROW(zantGetStereoAbsolute, Context, OutInt)
    ROW(zantSetStereoFocalDistance, Context, ParsedFloat)
    ROW(zantGetStereoFocalDistance, Context, OutFloat)
    ROW(zantSetStereoApplyToOrthographic, Context, Int)
    ROW(zantGetStereoApplyToOrthographic, Context, OutInt)
    ROW(zantSetMatricesSameAsChip, Context, Int, Int)
    ROW(zantGetMatricesSameAsChip, Context, Int, UnsignedLongPlace)
    ROW(zantSetPreMatrix, Context, Int, Matrix)
    ROW(zantGetPreMatrix, Context, Int, OutMatrix)
    ROW(zantSetPostMatrix, Context, Int, Matrix)
    ROW(zantGetPostMatrix, Context, Int, OutMatrix)
    ROW(zantSetIntMSAASamples, Context, Int)
    ROW(zantGetIntMSAASamples, Context, OutInt)
    ROW(zantSetIntMSAASamplePositions, Context, Int, Positions)
    ROW(zantGetIntMSAASamplePositions, Context, Int, OutPositions)
    ROW(zantSetExtTIEnable, Context, Int)
    ROW(zantGetExtTIEnable, Context, OutInt)
    ROW(zantSetExtTIAttributes, Context, Int, Int)
    ROW(zantGetExtTIAttributes, Context, OutInt, OutInt)
    ROW(zantSetMultiMSAAMode, Context, Int)
    ROW(zantGetMultiMSAAMode, Context, OutInt)
    LATER(zantSetEnhancedVideoMode, Context, Int)
    LATER(zantGetEnhancedVideoMode, Context, OutInt)
    ROW(zantSetSensorMode, Context, Int)
    ROW(zantGetSensorMode, Context, OutInt)
    ROW(zantSetSensorApplyToPixelShaders, Context, Int)
    ROW(zantGetSensorApplyToPixelShaders, Context, OutInt)
    LATER(zantPreSetModeDynamic, Context, Int, Int, Int, Int)
    LATER(zantSetModeDynamic, Context, Int)
    ROW(zantSetAnisotropyType, Context, Int)
    ROW(zantGetAnisotropyType, Context, OutInt)
    ROW(zantSetPointSizeMinClamp, Context, Int)
    ROW(zantGetPointSizeMinClamp, Context, OutInt)
    ROW(zantSetAlphaToCoverage, Context, Int)
    ROW(zantGetAlphaToCoverage, Context, OutInt)
    ROW(zantSetAggressiveDLOptimization, Context, Int)
    ROW(zantGetAggressiveDLOptimization, Context, OutInt)
    ROW(zantSetExtendColorPrecision, Context, Int)
    ROW(zantGetExtendColorPrecision, Context, OutInt)
    ROW(zantSetExtendScreenDoor, Context, Int)
    ROW(zantGetExtendScreenDoor, Context, OutInt)
    ROW(zantSetImmediateTexSubImageLoad, Context, Int)
    ROW(zantGetImmediateTexSubImageLoad, Context, OutInt)
    ROW(zantSetTextureClampCompatibility, Context, Int)
    ROW(zantGetTextureClampCompatibility, Context, OutInt)
    ROW(zantSetTexturePreference, Context, Int)
    ROW(zantGetTexturePreference, Context, OutInt)
    ROW(zantSetTextureLODBias, Context, Int)
    ROW(zantGetTextureLODBias, Context, OutInt)
    LATER(zantVerticalSyncAlign, Context, LongPlace)
    ROW(zantSetVideoOverlapEnable, Context, Int)
    ROW(zantGetVideoOverlapEnable, Context, OutInt)
    ROW(zantSetVideoOverlapPixels, Context, Int)
    ROW(zantGetVideoOverlapPixels, Context, OutInt)
    LATER(zantSetCustomVideoModes, Context, Modes)
    LATER(zantGetCustomVideoModes, Context, OutModes)
    ROW(zantSetPerPixelFog, Context, Int)
    ROW(zantGetPerPixelFog, Context, OutInt)
    LATER(zantSetSyncMode, Context, Int)
    LATER(zantGetSyncMode, Context, OutInt)
    ROW(zantSetOpenGLStereoMode, Context, Int)
    ROW(zantGetOpenGLStereoMode, Context, OutInt)
    ROW(zantGetDriverVersion, Context, OutInt, OutInt, OutInt)
    LATER(zantGetSystemVideoModeList, Context, Int, OutSystemModes)
    LATER(zantSetSystemCurrentVideoMode, Context, Int, Int, Int, Int)
    LATER(zantGetSystemCurrentVideoMode, Context, Int, OutInt, OutInt, OutInt)
    LATER(zantSetGenlockMethod, Context, Int)
    LATER(zantGetGenlockMethod, Context, OutInt)
    LATER(zantResetMasterDCMs, Context)
    LATER(zantSetMasterDCMsInput, Context, ParsedInt)
    LATER(zantSetMasterDCMsAnalog, Context, ParsedInt)
    LATER(zantSetMasterDCMsDualLink, Context, ParsedInt)
    LATER(zantSetMasterDCMsHighSingleLink, Context, ParsedInt)
    LATER(zantResetSlaveDCMs, Context)
    LATER(zantSetSlaveDCMsInput, Context, ParsedInt)
    LATER(zantSetSlaveDCMsAnalog, Context, ParsedInt)
    LATER(zantSetSlaveDCMsDigital, Context, ParsedInt)
    LATER(zantSetSlaveDCMsTertiary, Context, ParsedInt)
    LATER(zantResetMasterFifo, Context)
    LATER(zantResetSlaveFifo, Context)
    LATER(zantSetLM80RegValue, Context, Int, Int, Int)
    LATER(zantGetLM80RegValue, Context, Int, Int, OutInt)
    LATER(zantGetFanTempValues, Context, Int, OutFanTemp)
    LATER(zantDumpEventFile, Context)
};
// clang-format on

#undef ROW
#undef LATER

} // namespace

std::span<const PyMethodDef> functionMethods() {
    return kFunctionMethods;
}

} // namespace kt::zant::module
