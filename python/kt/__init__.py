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
from __future__ import annotations

__version__ = "0.1.0"

__all__ = [
    "Board", "open",
    "LM80", "MAX_GAMMA", "MAX_MAX_ANISOTROPY", "MAX_SWAP_INTERVAL", "MIN_GAMMA",
    "AnisotropyType", "ChanlockMode", "ChanlockTest", "DeviceId", "EnhancedVideoMode",
    "GenlockMethod", "GenlockMode", "MultiMSAA", "Result", "SensorMode", "SpatialTiling",
    "Supertiling", "Switch", "SyncMode", "SyncState", "TexturePreference", "VideoOut",
    "BoardClosedError", "CleanupNotRun", "DeviceNotFound", "InvalidParameter", "KtError",
    "NoBoardError", "NotSupported", "ZantError",
    "FanTempValues", "Gamma", "SystemVideoMode", "VideoTiming",
]

TYPE_CHECKING = False  # the type checker's view: every name, loaded at once
if TYPE_CHECKING:
    from .board import Board, open
    from .enums import (LM80, MAX_GAMMA, MAX_MAX_ANISOTROPY, MAX_SWAP_INTERVAL, MIN_GAMMA,
                        AnisotropyType, ChanlockMode, ChanlockTest, DeviceId, EnhancedVideoMode,
                        GenlockMethod, GenlockMode, MultiMSAA, Result, SensorMode, SpatialTiling,
                        Supertiling, Switch, SyncMode, SyncState, TexturePreference,
                        VideoOut)
    from .errors import (BoardClosedError, CleanupNotRun, DeviceNotFound, InvalidParameter,
                         KtError, NoBoardError, NotSupported, ZantError)
    from .records import FanTempValues, Gamma, SystemVideoMode, VideoTiming
else:
    import importlib

    from ._built_for import mismatch as _mismatch

    # A Python that cannot load _zant is told which one it was built for,
    # here rather than at the first name used.
    if _mismatch() is not None:
        raise ImportError(_mismatch(), name="_zant")

    # The module that defines each name. A module loads when one of its names
    # is first used, so `import kt` costs next to nothing and a program pays
    # only for what it uses: the records' dataclasses load with the first
    # record, not with the package.
    _HOMES = {name: module for module, names in (
        ("board", ("Board", "open")),
        ("enums", ("LM80", "MAX_GAMMA", "MAX_MAX_ANISOTROPY", "MAX_SWAP_INTERVAL", "MIN_GAMMA",
                   "AnisotropyType", "ChanlockMode", "ChanlockTest", "DeviceId",
                   "EnhancedVideoMode", "GenlockMethod", "GenlockMode", "MultiMSAA", "Result",
                   "SensorMode", "SpatialTiling", "Supertiling", "Switch", "SyncMode",
                   "SyncState", "TexturePreference", "VideoOut")),
        ("errors", ("BoardClosedError", "CleanupNotRun", "DeviceNotFound", "InvalidParameter",
                    "KtError", "NoBoardError", "NotSupported", "ZantError")),
        ("records", ("FanTempValues", "Gamma", "SystemVideoMode", "VideoTiming")),
    ) for name in names}

    def __getattr__(name):
        module = _HOMES.get(name)
        if module is None:
            raise AttributeError(f"module 'kt' has no attribute '{name}'")
        value = getattr(importlib.import_module(f"{__name__}.{module}"), name)
        globals()[name] = value  # found directly from now on
        return value

    def __dir__():
        return sorted(set(globals()) | set(__all__))
