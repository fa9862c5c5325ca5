"""`Board`: one open context on the machine's board, with the library's
functions as properties and methods that raise instead of returning codes.

Loading it costs little: the records (dataclasses) load when a method first
returns one, and `typing` is for the type checker only.
"""
from __future__ import annotations

import _zant

from .enums import (AnisotropyType, ChanlockMode, ChanlockTest, DeviceId, EnhancedVideoMode,
                    GenlockMethod, GenlockMode, LM80, MultiMSAA, SensorMode, SpatialTiling,
                    Supertiling, SyncMode, SyncState, TexturePreference, VideoOut)
from .errors import BoardClosedError, NoBoardError, ZantError

TYPE_CHECKING = False  # the type checker's view; `typing` itself is not loaded
if TYPE_CHECKING:
    from types import TracebackType
    import enum
    from typing import Any, Callable, Generic, Iterable, Sequence, TypeVar, overload

    from .records import FanTempValues, Gamma, SystemVideoMode, VideoTiming

    T = TypeVar("T")
    E = TypeVar("E", bound=enum.IntEnum)

    class _Typed(Generic[T]):
        """_Value is generic in the type of its value."""

else:

    class _Typed:
        """At run time _Value[...] is _Value itself: no `typing` to load."""

        def __class_getitem__(cls, item):
            return cls

    T = None

    def overload(function):
        """The type checker's overloads are replaced by the implementation anyway."""
        return function


def _member(kind: type[E]) -> Callable[[Any], E | int]:
    """Converts a read to a member of `kind`, or to the plain number when the
    driver holds a value no member names: the read still answers, and setting
    a proper value repairs it."""

    def convert(value: Any) -> E | int:
        try:
            return kind(value)
        except ValueError:
            return int(value)

    convert.__name__ = kind.__name__
    return convert


class _Value(_Typed[T]):
    """A board value read with one library getter and written with one setter.

    Reading it calls `zantGet<name>`, writing calls `zantSet<name>`; both raise
    ZantError on a result code other than 0. A value without setter is
    read-only.
    """

    def __init__(self, name: str, convert: Callable[[Any], T], doc: str,
                 settable: bool = True) -> None:
        self.getter = "zantGet" + name
        self.setter = "zantSet" + name if settable else None
        self.convert = convert
        self.__doc__ = doc

    @overload
    def __get__(self, board: None, owner: type) -> _Value[T]: ...

    @overload
    def __get__(self, board: Board, owner: type) -> T: ...

    def __get__(self, board: Board | None, owner: type) -> _Value[T] | T:
        if board is None:
            return self
        return self.convert(board.call(self.getter)[0])

    def __set__(self, board: Board, value: T) -> None:
        if self.setter is None:
            raise AttributeError(f"{self.getter[7:]} is read-only")
        board.call(self.setter, int(value) if isinstance(value, bool) else value)


class Board:
    """An open context on a board (or a stock adapter).

    Use it as a context manager, so the context is taken down also after an
    exception::

        with kt.open() as board:
            board.genlock_mode = kt.GenlockMode.MASTER
            print(board.current_timing)           # 1280x1024@60

    Every failing library call raises a ZantError subclass naming the function;
    using the board after close() raises BoardClosedError.
    """

    def __init__(self, context: str) -> None:
        self._context: str | None = context
        self._is_board: bool | None = None  # asked once: a context keeps its adapter

    # -- lifetime ---------------------------------------------------------

    @property
    def context(self) -> str:
        """The `_zant` pointer string of the open context."""
        if self._context is None:
            raise BoardClosedError("the board is closed")
        return self._context

    @property
    def closed(self) -> bool:
        """True once the context is taken down."""
        return self._context is None

    def close(self) -> None:
        """Takes the context down; closing twice does nothing."""
        context, self._context = self._context, None
        if context is not None:
            _zant.zantTakedown(context)

    def __enter__(self) -> Board:
        self.context  # refuses a closed board at the start of the block
        return self

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 trace: TracebackType | None) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:  # the interpreter may be shutting down
            pass

    def __repr__(self) -> str:
        return "<kt.Board closed>" if self.closed else f"<kt.Board {self._context}>"

    # -- calls --------------------------------------------------------------

    def call(self, function: str, *args: Any) -> tuple[Any, ...]:
        """Calls the `_zant` function `function` on this board's context and
        returns its outputs (the tuple after the result code; empty when the
        function has none). Raises ZantError when the code is not 0.

        This reaches every wrapper, also those without a method of their own:
        ``board.call("zantResetMasterFifo")``.
        """
        answer = getattr(_zant, function)(self.context, *args)
        code, *outputs = answer if isinstance(answer, tuple) else (answer,)
        if code != _zant.ZANT_NO_ERROR:
            raise ZantError.for_code(code, function)
        return tuple(outputs)

    # -- the board ----------------------------------------------------------

    device_id = _Value("DeviceId", int, "The device id the board's driver reports.", False)
    num_chips = _Value("NumChips", int, "The number of graphics chips on the board.", False)

    @property
    def is_board(self) -> bool:
        """True on a board, False on a stock adapter.

        The library tells: a board-only function answers "not supported" on a
        stock adapter, whatever its device id. Any other answer (also another
        failure) comes from a board. The context keeps its adapter, so the
        library is asked once.
        """
        context = self.context  # a closed board refuses, as every use does
        if self._is_board is None:
            code = _zant.zantGetGenlockMode(context)[0]
            self._is_board = bool(code != _zant.ZANT_FUNCTION_NOT_SUPPORTED)
        return self._is_board

    @property
    def model(self) -> str:
        """The board model ("Vantix 720q"); "unknown board" for a board whose
        device id names no model; "other adapter" for a stock adapter."""
        return model_name(self.device_id, self.is_board)

    @property
    def driver_version(self) -> tuple[int, int, int]:
        """The display driver's version numbers, from its "DriverVersion" value."""
        major, minor, build = self.call("zantGetDriverVersion")
        return major, minor, build

    # -- genlock and sync ---------------------------------------------------

    genlock_mode = _Value("GenlockMode", _member(GenlockMode),
                          "Genlock mode. Setting it runs the post-genlock cleanup program.")
    genlock_method = _Value("GenlockMethod", _member(GenlockMethod), "Genlock method (1 or 2).")
    chanlock_mode = _Value("ChanlockMode", _member(ChanlockMode), "Channel lock mode.")
    sync_mode = _Value("SyncMode", _member(SyncMode), "The sync signal of the outputs.")
    swap_interval = _Value("SwapInterval", int, "Swap interval in frames (up to 15).")
    swap_timeout = _Value("SwapTimeout", int, "Swap timeout.")
    chanlock_test_value = _Value("ChanlockTestValue", int,
                                 "The channel lock test's current value.", False)

    def set_chanlock_test_mode(self, mode: ChanlockTest) -> None:
        """Starts or stops the channel lock test."""
        self.call("zantSetChanlockTestMode", mode)

    def video_delay(self, output: VideoOut) -> int:
        """The video delay of an output."""
        return int(self.call("zantGetVideoDelay", output)[0])

    def set_video_delay(self, output: VideoOut, delay: int) -> None:
        """Sets the video delay of an output."""
        self.call("zantSetVideoDelay", output, delay)

    def vertical_sync_align(self) -> bool:
        """Aligns vertical sync; True when the driver reports it aligned.

        The driver's non-zero status (result code 4) is an answer, not an
        error: it gives False; `sync_state` tells why.
        """
        return self.sync_state() == SyncState.ALIGNED

    def sync_state(self) -> SyncState | int:
        """The driver's vertical sync alignment status: a SyncState (the
        reason in `reason`), or the plain status word where none names it."""
        answer = _zant.zantVerticalSyncAlign(self.context, None)
        code, status = answer if isinstance(answer, tuple) else (answer, 0)
        if code not in (_zant.ZANT_NO_ERROR, 4):
            raise ZantError.for_code(code, "zantVerticalSyncAlign")
        if code == _zant.ZANT_NO_ERROR:
            return SyncState.ALIGNED
        # Result 4 is never aligned, whatever word came with it.
        if status == SyncState.ALIGNED:
            return int(status)
        try:
            return SyncState(status)
        except ValueError:
            return int(status)

    # -- composition ------------------------------------------------------

    spatial_tiling = _Value("SpatialTilingMode", _member(SpatialTiling), "Spatial tiling mode.")
    supertiling = _Value("SupertilingMode", _member(Supertiling),
                         "Supertiling mode; the 710 series raises NotSupported.")
    multi_msaa = _Value("MultiMSAAMode", _member(MultiMSAA), "Multi-chip antialiasing mode.")
    ext_ti_enable = _Value("ExtTIEnable", bool, "External tiling on or off.")
    video_overlap_enable = _Value("VideoOverlapEnable", bool, "Video overlap on or off.")
    video_overlap_pixels = _Value("VideoOverlapPixels", int, "Video overlap in pixels.")

    def spatial_tile(self) -> tuple[int, int, int, int]:
        """The spatial tile's four values."""
        a, b, c, d = self.call("zantGetSpatialTile")
        return a, b, c, d

    def set_spatial_tile(self, a: int, b: int, c: int, d: int) -> None:
        """Sets the spatial tile's four values."""
        self.call("zantSetSpatialTile", a, b, c, d)

    # -- rendering options --------------------------------------------------

    max_anisotropy = _Value("MaxAnisotropy", int, "Largest anisotropy (up to 16).")
    anisotropy_type = _Value("AnisotropyType", _member(AnisotropyType),
                             "Anisotropic filtering type.")
    ext_msaa_samples = _Value("ExtMSAASamples", int, "External multisample count.")
    int_msaa_samples = _Value("IntMSAASamples", int, "Internal multisample count.")
    alpha_to_coverage = _Value("AlphaToCoverage", bool,
                               "Alpha to coverage; the 710 series raises NotSupported.")
    stereo_absolute = _Value("StereoAbsolute", bool, "Absolute stereo on or off.")
    stereo_apply_to_orthographic = _Value("StereoApplyToOrthographic", bool,
                                          "Stereo also for orthographic projections.")
    stereo_focal_distance = _Value("StereoFocalDistance", float, "Stereo focal distance.")
    opengl_stereo_mode = _Value("OpenGLStereoMode", int, "OpenGL stereo mode.")
    sensor_mode = _Value("SensorMode", _member(SensorMode), "Sensor rendering mode.")
    sensor_apply_to_pixel_shaders = _Value("SensorApplyToPixelShaders", bool,
                                           "Sensor mode also for pixel shaders.")
    point_size_min_clamp = _Value("PointSizeMinClamp", int, "Smallest point size clamp.")
    aggressive_dl_optimization = _Value("AggressiveDLOptimization", bool,
                                        "Aggressive display-list optimisation.")
    extend_color_precision = _Value("ExtendColorPrecision", bool, "Extended colour precision.")
    extend_screen_door = _Value("ExtendScreenDoor", bool, "Extended screen door.")
    immediate_tex_sub_image_load = _Value("ImmediateTexSubImageLoad", bool,
                                          "Immediate texture sub-image loads.")
    texture_clamp_compatibility = _Value("TextureClampCompatibility", bool,
                                         "Texture clamp compatibility.")
    texture_preference = _Value("TexturePreference", _member(TexturePreference),
                                "Texture preference.")
    texture_lod_bias = _Value("TextureLODBias", int, "Texture level-of-detail bias.")
    per_pixel_fog = _Value("PerPixelFog", bool, "Per-pixel fog.")

    def pre_matrix(self, chip: int) -> list[float]:
        """A chip's 16-value pre-matrix."""
        return list(self.call("zantGetPreMatrix", chip)[0])

    def set_pre_matrix(self, chip: int, matrix: Sequence[float]) -> None:
        """Sets a chip's 16-value pre-matrix."""
        self.call("zantSetPreMatrix", chip, list(matrix))

    def post_matrix(self, chip: int) -> list[float]:
        """A chip's 16-value post-matrix."""
        return list(self.call("zantGetPostMatrix", chip)[0])

    def set_post_matrix(self, chip: int, matrix: Sequence[float]) -> None:
        """Sets a chip's 16-value post-matrix."""
        self.call("zantSetPostMatrix", chip, list(matrix))

    # -- gamma --------------------------------------------------------------

    def gamma(self, output: VideoOut = VideoOut.PRIMARY) -> Gamma:
        """The gamma values the driver keeps for an output."""
        from .records import Gamma
        return Gamma(*self.call("zantGetGammaValues", output))

    def set_gamma(self, output: VideoOut, red: float, green: float | None = None,
                  blue: float | None = None) -> None:
        """Loads the gamma ramps of an output; one value sets all three colours."""
        green = red if green is None else green
        blue = red if blue is None else blue
        self.call("zantSetGammaValues", output, red, green, blue)

    def digital_gamma(self, output: VideoOut = VideoOut.PRIMARY) -> bool:
        """Whether the output's digital gamma stage is on."""
        return bool(self.call("zantGetDigitalGammaEnable", output)[0])

    def set_digital_gamma(self, output: VideoOut, on: bool) -> None:
        """Switches the output's digital gamma stage."""
        self.call("zantSetDigitalGammaEnable", output, int(on))

    def analog_gamma(self, output: VideoOut = VideoOut.PRIMARY) -> bool:
        """Whether the output's analog gamma stage is on."""
        return bool(self.call("zantGetAnalogGammaEnable", output)[0])

    def set_analog_gamma(self, output: VideoOut, on: bool) -> None:
        """Switches the output's analog gamma stage."""
        self.call("zantSetAnalogGammaEnable", output, int(on))

    # -- timings and desktop modes ----------------------------------------

    @property
    def current_timing(self) -> VideoTiming:
        """The timing the board generates now."""
        from .records import VideoTiming
        return VideoTiming.from_dict(self.call("zantGetCurrentVideoTiming")[0])

    @property
    def custom_modes(self) -> list[VideoTiming]:
        """The board's custom video modes."""
        from .records import VideoTiming
        return [VideoTiming.from_dict(m) for m in self.call("zantGetCustomVideoModes")[0]]

    @custom_modes.setter
    def custom_modes(self, modes: Iterable[VideoTiming]) -> None:
        self.call("zantSetCustomVideoModes", [mode.to_dict() for mode in modes])

    enhanced_video_mode = _Value("EnhancedVideoMode", _member(EnhancedVideoMode),
                                 "Enhanced video mode.")

    def desktop_modes(self, output: int = 0) -> list[SystemVideoMode]:
        """The desktop modes an output offers."""
        from .records import SystemVideoMode
        return [SystemVideoMode.from_dict(m)
                for m in self.call("zantGetSystemVideoModeList", output)[0]]

    def desktop_mode(self, output: int = 0) -> SystemVideoMode:
        """An output's current desktop mode."""
        from .records import SystemVideoMode
        return SystemVideoMode(*self.call("zantGetSystemCurrentVideoMode", output))

    def set_desktop_mode(self, output: int, mode: SystemVideoMode) -> None:
        """Changes an output's desktop mode."""
        self.call("zantSetSystemCurrentVideoMode", output, mode.width, mode.height, mode.refresh)

    # -- sensors ------------------------------------------------------------

    def sensors(self, index: int = 0) -> FanTempValues:
        """Temperatures (°C) and fan speeds (RPM); `index` goes to the driver unchanged."""
        from .records import FanTempValues
        return FanTempValues.from_dict(self.call("zantGetFanTempValues", index)[0])

    def lm80_register(self, chip: LM80, register: int) -> int:
        """Reads a register of an LM80 hardware monitor."""
        return int(self.call("zantGetLM80RegValue", chip, register)[0])

    def set_lm80_register(self, chip: LM80, register: int, value: int) -> None:
        """Writes a register of an LM80 hardware monitor."""
        self.call("zantSetLM80RegValue", chip, register, value)

    def dump_event_file(self) -> None:
        """Asks the driver to dump its event file."""
        self.call("zantDumpEventFile")


def model_name(device_id: int, is_board: bool) -> str:
    """The model shown for an adapter: its board model, "unknown board", or
    "other adapter" for a stock adapter."""
    if not is_board:
        return "other adapter"
    try:
        return DeviceId(device_id).model
    except ValueError:
        return "unknown board"


def open(display: str | None = None) -> Board:
    """Opens the machine's board (the first board or stock adapter found).

    `display`, a display device name, is accepted for callers written for it
    and passed to zantInitDisplay, which ignores it: the adapter found is the
    same as without it.

    Raises NoBoardError when there is none.
    """
    context = _zant.zantInit() if display is None else _zant.zantInitDisplay(display)
    if context is None:
        raise NoBoardError("no board or stock adapter found")
    return Board(context)
