"""kt: the board-control library from Python, the Pythonic way.

A layer over the scripting module `_zant` that changes nothing in it:
contexts become `Board` objects usable in a `with` block, result codes become
exceptions, mode constants IntEnums and records dataclasses::

    import kt

    with kt.open() as board:
        print(board.model, board.num_chips, board.current_timing)
        board.genlock_mode = kt.GenlockMode.MASTER
        print(board.sensors().fpga_temp, "°C")

The status tool `ktstat` (also `python3 -m kt`) is built on it.
"""
from .board import Board, Gamma, open
from .enums import (LM80, MAX_GAMMA, MAX_MAX_ANISOTROPY, MAX_SWAP_INTERVAL, MIN_GAMMA,
                    AnisotropyType, ChanlockMode, ChanlockTest, DeviceId, EnhancedVideoMode,
                    GenlockMethod, GenlockMode, MultiMSAA, Result, SensorMode, SpatialTiling,
                    Supertiling, Switch, SyncMode, TexturePreference, VideoOut)
from .errors import (BoardClosedError, DeviceNotFound, InvalidParameter, KtError, NoBoardError,
                     NotSupported, ZantError)
from .records import FanTempValues, SystemVideoMode, VideoTiming

__all__ = [
    "Board", "Gamma", "open",
    "LM80", "MAX_GAMMA", "MAX_MAX_ANISOTROPY", "MAX_SWAP_INTERVAL", "MIN_GAMMA",
    "AnisotropyType", "ChanlockMode", "ChanlockTest", "DeviceId", "EnhancedVideoMode",
    "GenlockMethod", "GenlockMode", "MultiMSAA", "Result", "SensorMode", "SpatialTiling",
    "Supertiling", "Switch", "SyncMode", "TexturePreference", "VideoOut",
    "BoardClosedError", "DeviceNotFound", "InvalidParameter", "KtError", "NoBoardError",
    "NotSupported", "ZantError",
    "FanTempValues", "SystemVideoMode", "VideoTiming",
]
