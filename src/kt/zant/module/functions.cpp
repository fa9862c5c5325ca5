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
    LATER(zantSetSpatialTilingMode, Context, Int)
    LATER(zantGetSpatialTilingMode, Context, OutInt)
    LATER(zantSetSpatialTile, Context, Int, Int, Int, Int)
    LATER(zantGetSpatialTile, Context, OutInt, OutInt, OutInt, OutInt)
    LATER(zantSetIntraSpatialTileMode, Context, Int)
    LATER(zantGetIntraSpatialTileMode, Context, OutInt)
    LATER(zantSetIntraSpatialTile, Context, Int, Int, Int, Int, Int)
    LATER(zantGetIntraSpatialTile, Context, OutInt, OutInt, OutInt, OutInt, OutInt)
    LATER(zantSetSupertilingMode, Context, Int)
    LATER(zantGetSupertilingMode, Context, OutInt)
    LATER(zantSetSupertileState, Context, Int, Int, Int, Int, Int, Int, Int)
    LATER(zantGetSupertileState, Context, Int, OutInt, OutInt, OutInt, OutInt, OutInt, OutInt)
    LATER(zantSetGammaValues, Context, Int, ParsedFloat, ParsedFloat, ParsedFloat)
    LATER(zantGetGammaValues, Context, Int, OutFloat, OutFloat, OutFloat)
    LATER(zantSetDigitalGammaEnable, Context, Int, Int)
    LATER(zantGetDigitalGammaEnable, Context, Int, OutInt)
    LATER(zantSetAnalogGammaEnable, Context, Int, Int)
    LATER(zantGetAnalogGammaEnable, Context, Int, OutInt)
    LATER(zantGetCurrentVideoTiming, Context, OutTiming)
    LATER(zantSetMaxAnisotropy, Context, Int)
    LATER(zantGetMaxAnisotropy, Context, OutInt)
    LATER(zantSetExtMSAASamples, Context, Int)
    LATER(zantGetExtMSAASamples, Context, OutInt)
    LATER(zantSetExtMSAASamplePos, Context, Int, ParsedFloat, ParsedFloat)
    LATER(zantGetExtMSAASamplePos, Context, Int, OutFloat, OutFloat)
    LATER(zantSetExtTransparencyOffset, Context, Int, ParsedFloat)
    LATER(zantGetExtTransparencyOffset, Context, Int, OutFloat)
    LATER(zantSetStereoAbsolute, Context, Int)
    LATER(zantGetStereoAbsolute, Context, OutInt)
    LATER(zantSetStereoFocalDistance, Context, ParsedFloat)
    LATER(zantGetStereoFocalDistance, Context, OutFloat)
    LATER(zantSetStereoApplyToOrthographic, Context, Int)
    LATER(zantGetStereoApplyToOrthographic, Context, OutInt)
    LATER(zantSetMatricesSameAsChip, Context, Int, Int)
    LATER(zantGetMatricesSameAsChip, Context, Int, UnsignedLongPlace)
    LATER(zantSetPreMatrix, Context, Int, Matrix)
    LATER(zantGetPreMatrix, Context, Int, OutMatrix)
    LATER(zantSetPostMatrix, Context, Int, Matrix)
    LATER(zantGetPostMatrix, Context, Int, OutMatrix)
    LATER(zantSetIntMSAASamples, Context, Int)
    LATER(zantGetIntMSAASamples, Context, OutInt)
    LATER(zantSetIntMSAASamplePositions, Context, Int, Positions)
    LATER(zantGetIntMSAASamplePositions, Context, Int, OutPositions)
    LATER(zantSetExtTIEnable, Context, Int)
    LATER(zantGetExtTIEnable, Context, OutInt)
    LATER(zantSetExtTIAttributes, Context, Int, Int)
    LATER(zantGetExtTIAttributes, Context, OutInt, OutInt)
    LATER(zantSetMultiMSAAMode, Context, Int)
    LATER(zantGetMultiMSAAMode, Context, OutInt)
    LATER(zantSetEnhancedVideoMode, Context, Int)
    LATER(zantGetEnhancedVideoMode, Context, OutInt)
    LATER(zantSetSensorMode, Context, Int)
    LATER(zantGetSensorMode, Context, OutInt)
    LATER(zantSetSensorApplyToPixelShaders, Context, Int)
    LATER(zantGetSensorApplyToPixelShaders, Context, OutInt)
    LATER(zantPreSetModeDynamic, Context, Int, Int, Int, Int)
    LATER(zantSetModeDynamic, Context, Int)
    LATER(zantSetAnisotropyType, Context, Int)
    LATER(zantGetAnisotropyType, Context, OutInt)
    LATER(zantSetPointSizeMinClamp, Context, Int)
    LATER(zantGetPointSizeMinClamp, Context, OutInt)
    LATER(zantSetAlphaToCoverage, Context, Int)
    LATER(zantGetAlphaToCoverage, Context, OutInt)
    LATER(zantSetAggressiveDLOptimization, Context, Int)
    LATER(zantGetAggressiveDLOptimization, Context, OutInt)
    LATER(zantSetExtendColorPrecision, Context, Int)
    LATER(zantGetExtendColorPrecision, Context, OutInt)
    LATER(zantSetExtendScreenDoor, Context, Int)
    LATER(zantGetExtendScreenDoor, Context, OutInt)
    LATER(zantSetImmediateTexSubImageLoad, Context, Int)
    LATER(zantGetImmediateTexSubImageLoad, Context, OutInt)
    LATER(zantSetTextureClampCompatibility, Context, Int)
    LATER(zantGetTextureClampCompatibility, Context, OutInt)
    LATER(zantSetTexturePreference, Context, Int)
    LATER(zantGetTexturePreference, Context, OutInt)
    LATER(zantSetTextureLODBias, Context, Int)
    LATER(zantGetTextureLODBias, Context, OutInt)
    LATER(zantVerticalSyncAlign, Context, LongPlace)
    LATER(zantSetVideoOverlapEnable, Context, Int)
    LATER(zantGetVideoOverlapEnable, Context, OutInt)
    LATER(zantSetVideoOverlapPixels, Context, Int)
    LATER(zantGetVideoOverlapPixels, Context, OutInt)
    LATER(zantSetCustomVideoModes, Context, Modes)
    LATER(zantGetCustomVideoModes, Context, OutModes)
    LATER(zantSetPerPixelFog, Context, Int)
    LATER(zantGetPerPixelFog, Context, OutInt)
    LATER(zantSetSyncMode, Context, Int)
    LATER(zantGetSyncMode, Context, OutInt)
    LATER(zantSetOpenGLStereoMode, Context, Int)
    LATER(zantGetOpenGLStereoMode, Context, OutInt)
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
