"""The names and argument codes of the module's functions, in method-table order."""

RECORD_FIELDS = {
    "ZantVideoTiming": [
        ("hTotal", int), ("hDisplay", int), ("hSyncStart", int), ("hSyncWidth", int),
        ("hPolarity", int), ("vTotal", int), ("vDisplay", int), ("vSyncStart", int),
        ("vSyncWidth", int), ("vPolarity", int), ("pixelClock", int), ("vRefresh", int),
    ],
    "ZantSystemVideoMode": [("width", int), ("height", int), ("refresh", int)],
    "ZantFanTempValues": [
        ("FPGATemp", float), ("LM80Temp", float), ("r0FanSpeed", int), ("r1FanSpeed", int),
        ("r0PkgTemp", float), ("r1PkgTemp", float), ("r0BrdTemp", float), ("r1BrdTemp", float),
        ("r0MemTemp", float), ("r1MemTemp", float),
    ],
}


def record_functions():
    """(name, number of arguments) of the 59 record functions."""
    rows = []
    for record, fields in RECORD_FIELDS.items():
        for field, _ in fields:
            rows.append((f"{record}_{field}_set", 2))
            rows.append((f"{record}_{field}_get", 1))
        rows += [(f"new_{record}", 0), (f"delete_{record}", 1), (f"{record}_vornregister", 1)]
    return rows


# The 129 wrappers with their argument codes.
WRAPPERS = [
    ("zantInit", ""), ("zantInitDisplay", "s"), ("zantTakedown", "O"),
    ("zantGetDeviceId", "O"), ("zantGetNumChips", "O"),
    ("zantSetGenlockMode", "OO"), ("zantGetGenlockMode", "O"),
    ("zantSetChanlockMode", "OO"), ("zantGetChanlockMode", "O"),
    ("zantSetChanlockTestMode", "OO"), ("zantGetChanlockTestValue", "O"),
    ("zantSetSwapInterval", "OO"), ("zantGetSwapInterval", "O"),
    ("zantSetSwapTimeout", "OO"), ("zantGetSwapTimeout", "O"),
    ("zantSetVideoDelay", "OOO"), ("zantGetVideoDelay", "OO"),
    ("zantSetSpatialTilingMode", "OO"), ("zantGetSpatialTilingMode", "O"),
    ("zantSetSpatialTile", "OOOOO"), ("zantGetSpatialTile", "O"),
    ("zantSetIntraSpatialTileMode", "OO"), ("zantGetIntraSpatialTileMode", "O"),
    ("zantSetIntraSpatialTile", "OOOOOO"), ("zantGetIntraSpatialTile", "O"),
    ("zantSetSupertilingMode", "OO"), ("zantGetSupertilingMode", "O"),
    ("zantSetSupertileState", "OOOOOOOO"), ("zantGetSupertileState", "OO"),
    ("zantSetGammaValues", "OOfff"), ("zantGetGammaValues", "OO"),
    ("zantSetDigitalGammaEnable", "OOO"), ("zantGetDigitalGammaEnable", "OO"),
    ("zantSetAnalogGammaEnable", "OOO"), ("zantGetAnalogGammaEnable", "OO"),
    ("zantGetCurrentVideoTiming", "O"),
    ("zantSetMaxAnisotropy", "OO"), ("zantGetMaxAnisotropy", "O"),
    ("zantSetExtMSAASamples", "OO"), ("zantGetExtMSAASamples", "O"),
    ("zantSetExtMSAASamplePos", "OOff"), ("zantGetExtMSAASamplePos", "OO"),
    ("zantSetExtTransparencyOffset", "OOf"), ("zantGetExtTransparencyOffset", "OO"),
    ("zantSetStereoAbsolute", "OO"), ("zantGetStereoAbsolute", "O"),
    ("zantSetStereoFocalDistance", "Of"), ("zantGetStereoFocalDistance", "O"),
    ("zantSetStereoApplyToOrthographic", "OO"), ("zantGetStereoApplyToOrthographic", "O"),
    ("zantSetMatricesSameAsChip", "OOO"), ("zantGetMatricesSameAsChip", "OOO"),
    ("zantSetPreMatrix", "OOO"), ("zantGetPreMatrix", "OO"),
    ("zantSetPostMatrix", "OOO"), ("zantGetPostMatrix", "OO"),
    ("zantSetIntMSAASamples", "OO"), ("zantGetIntMSAASamples", "O"),
    ("zantSetIntMSAASamplePositions", "OOO"), ("zantGetIntMSAASamplePositions", "OO"),
    ("zantSetExtTIEnable", "OO"), ("zantGetExtTIEnable", "O"),
    ("zantSetExtTIAttributes", "OOO"), ("zantGetExtTIAttributes", "O"),
    ("zantSetMultiMSAAMode", "OO"), ("zantGetMultiMSAAMode", "O"),
    ("zantSetEnhancedVideoMode", "OO"), ("zantGetEnhancedVideoMode", "O"),
    ("zantSetSensorMode", "OO"), ("zantGetSensorMode", "O"),
    ("zantSetSensorApplyToPixelShaders", "OO"), ("zantGetSensorApplyToPixelShaders", "O"),
    ("zantPreSetModeDynamic", "OOOOO"), ("zantSetModeDynamic", "OO"),
    ("zantSetAnisotropyType", "OO"), ("zantGetAnisotropyType", "O"),
    ("zantSetPointSizeMinClamp", "OO"), ("zantGetPointSizeMinClamp", "O"),
    ("zantSetAlphaToCoverage", "OO"), ("zantGetAlphaToCoverage", "O"),
    ("zantSetAggressiveDLOptimization", "OO"), ("zantGetAggressiveDLOptimization", "O"),
    ("zantSetExtendColorPrecision", "OO"), ("zantGetExtendColorPrecision", "O"),
    ("zantSetExtendScreenDoor", "OO"), ("zantGetExtendScreenDoor", "O"),
    ("zantSetImmediateTexSubImageLoad", "OO"), ("zantGetImmediateTexSubImageLoad", "O"),
    ("zantSetTextureClampCompatibility", "OO"), ("zantGetTextureClampCompatibility", "O"),
    ("zantSetTexturePreference", "OO"), ("zantGetTexturePreference", "O"),
    ("zantSetTextureLODBias", "OO"), ("zantGetTextureLODBias", "O"),
    ("zantVerticalSyncAlign", "OO"),
    ("zantSetVideoOverlapEnable", "OO"), ("zantGetVideoOverlapEnable", "O"),
    ("zantSetVideoOverlapPixels", "OO"), ("zantGetVideoOverlapPixels", "O"),
    ("zantSetCustomVideoModes", "OO"), ("zantGetCustomVideoModes", "O"),
    ("zantSetPerPixelFog", "OO"), ("zantGetPerPixelFog", "O"),
    ("zantSetSyncMode", "OO"), ("zantGetSyncMode", "O"),
    ("zantSetOpenGLStereoMode", "OO"), ("zantGetOpenGLStereoMode", "O"),
    ("zantGetDriverVersion", "O"), ("zantGetSystemVideoModeList", "OO"),
    ("zantSetSystemCurrentVideoMode", "OOOOO"), ("zantGetSystemCurrentVideoMode", "OO"),
    ("zantSetGenlockMethod", "OO"), ("zantGetGenlockMethod", "O"),
    ("zantResetMasterDCMs", "O"), ("zantSetMasterDCMsInput", "Oi"),
    ("zantSetMasterDCMsAnalog", "Oi"), ("zantSetMasterDCMsDualLink", "Oi"),
    ("zantSetMasterDCMsHighSingleLink", "Oi"), ("zantResetSlaveDCMs", "O"),
    ("zantSetSlaveDCMsInput", "Oi"), ("zantSetSlaveDCMsAnalog", "Oi"),
    ("zantSetSlaveDCMsDigital", "Oi"), ("zantSetSlaveDCMsTertiary", "Oi"),
    ("zantResetMasterFifo", "O"), ("zantResetSlaveFifo", "O"),
    ("zantSetLM80RegValue", "OOOO"), ("zantGetLM80RegValue", "OOO"),
    ("zantGetFanTempValues", "OO"), ("zantDumpEventFile", "O"),
]

CONSTANTS = [
    ("ZANT_DISABLE", 0), ("ZANT_ENABLE", 1),
    ("ZANT_VIDEOOUT_PRIMARY", 0), ("ZANT_VIDEOOUT_SECONDARY", 1),
    ("ZANT_MAX_SWAP_INTERVAL", 15),
    ("ZANT_DEVID_KT710D_64M", 0x501), ("ZANT_DEVID_KT710Q_64M", 0x502),
    ("ZANT_DEVID_KT710D_128M", 0x503), ("ZANT_DEVID_KT710Q_128M", 0x504),
    ("ZANT_DEVID_KT720D_256M", 0x507), ("ZANT_DEVID_KT720Q_256M", 0x508),
    ("ZANT_DEVID_KT725D_256M", 0x509), ("ZANT_DEVID_KT725Q_256M", 0x50A),
    ("ZANT_SUPERTILING_DISABLE", 0), ("ZANT_SUPERTILING_2X", 2), ("ZANT_SUPERTILING_4X", 4),
    ("ZANT_MAX_MAX_ANISOTROPY", 16),
    ("ZANT_NO_ERROR", 0), ("ZANT_INVALID_PARAMETER", 1), ("ZANT_FUNCTION_NOT_SUPPORTED", 2),
    ("ZANT_DEVICE_NOT_FOUND", 3),
    ("ZANT_GENLOCK_SLAVE", 0), ("ZANT_GENLOCK_MASTER", 1), ("ZANT_GENLOCK_SLAVE_EXTERNAL", 2),
    ("ZANT_GENLOCK_METHOD_1", 1), ("ZANT_GENLOCK_METHOD_2", 2),
    ("ZANT_CHANLOCK_DISABLE", 0), ("ZANT_CHANLOCK_MASTER_RTK", 1), ("ZANT_CHANLOCK_MASTER", 2),
    ("ZANT_CHANLOCK_SLAVE", 3), ("ZANT_CHANLOCK_END", 4),
    ("ZANT_CHANLOCK_TEST_ENABLE_0", 0), ("ZANT_CHANLOCK_TEST_ENABLE_1", 1),
    ("ZANT_CHANLOCK_TEST_DISABLE", 2),
    ("ZANT_MIN_GAMMA_VALUE", 0.0), ("ZANT_MAX_GAMMA_VALUE", 4.0),
    ("ZANT_MULTI_MSAA_HALF_HALF", 0), ("ZANT_MULTI_MSAA_QUARTER_HALF", 1),
    ("ZANT_MULTI_MSAA_HALF_ALL", 2), ("ZANT_MULTI_MSAA_QUARTER_ALL", 3),
    ("ZANT_MULTI_MSAA_DISABLE", 4),
    ("ZANT_SPATIAL_TILING_DISABLE", 0), ("ZANT_SPATIAL_TILING_ENABLE", 1),
    ("ZANT_SPATIAL_TILING_ENABLE_SCISSOR", 2),
    ("ZANT_EVIDEO_MODE_DISABLED", 0), ("ZANT_EVIDEO_MODE_MULTISYSTEM_STEREO", 1),
    ("ZANT_EVIDEO_MODE_DUO", 2), ("ZANT_EVIDEO_MODE_PASSIVE_STEREO", 3),
    ("ZANT_EVIDEO_MODE_ACTIVE_STEREO", 4), ("ZANT_EVIDEO_MODE_DUO_ACTIVE_STEREO", 5),
    ("ZANT_SENSOR_MODE_DISABLE", 0), ("ZANT_SENSOR_MODE_8BIT", 1), ("ZANT_SENSOR_MODE_16BIT", 2),
    ("ZANT_SENSOR_MODE_16BIT_MULTISAMPLE", 3),
    ("ZANT_ANISO_TYPE_DISABLE", 0), ("ZANT_ANISO_TYPE_PERFORMANCE", 1),
    ("ZANT_ANISO_TYPE_QUALITY", 2),
    ("ZANT_TEX_PREF_HIGH_PERFORMANCE", 0), ("ZANT_TEX_PREF_PERFORMANCE", 1),
    ("ZANT_TEX_PREF_QUALITY", 2), ("ZANT_TEX_PREF_HIGH_QUALITY", 3),
    ("ZANT_SYNC_ON_GREEN", 0), ("ZANT_SYNC_COMPOSITE", 1), ("ZANT_SYNC_SEPARATE", 2),
    ("ZANT_LM80_MASTER", 0), ("ZANT_LM80_SLAVE", 1),
]


def all_functions():
    """(name, number of arguments) of all 188 functions in method-table order."""
    return record_functions() + [(name, len(codes)) for name, codes in WRAPPERS]
