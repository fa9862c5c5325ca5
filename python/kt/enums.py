"""The library's mode constants as IntEnums, each member the module's own value.

Every enum passes wherever `_zant` takes the plain integer, and reads back as
a named member; `label` is the short lower-case name ktstat prints.
"""
from __future__ import annotations

import enum

import _zant

TYPE_CHECKING = False  # the type checker's view; `typing` itself is not loaded
if TYPE_CHECKING:
    from typing import TypeVar

    N = TypeVar("N", bound="_Named")


class _Named(enum.IntEnum):
    @property
    def label(self) -> str:
        """The member's name as a command-line word: MASTER_RTK -> "master-rtk"."""
        return self.name.lower().replace("_", "-")

    @classmethod
    def from_label(cls: type[N], text: str) -> N:
        """The member named by `label` text (or by its number); ValueError otherwise."""
        for member in cls:
            if text.strip().lower().replace("_", "-") == member.label:
                return member
        try:
            return cls(int(text))
        except ValueError:
            pass
        choices = ", ".join(member.label for member in cls)
        raise ValueError(f"'{text}' is not one of: {choices}")


class Result(_Named):
    """Result codes of every library function."""

    NO_ERROR = _zant.ZANT_NO_ERROR
    INVALID_PARAMETER = _zant.ZANT_INVALID_PARAMETER
    FUNCTION_NOT_SUPPORTED = _zant.ZANT_FUNCTION_NOT_SUPPORTED
    DEVICE_NOT_FOUND = _zant.ZANT_DEVICE_NOT_FOUND


class Switch(_Named):
    """The value of every on/off argument."""

    DISABLE = _zant.ZANT_DISABLE
    ENABLE = _zant.ZANT_ENABLE


class VideoOut(_Named):
    """A board's video outputs (gamma, video delay)."""

    PRIMARY = _zant.ZANT_VIDEOOUT_PRIMARY
    SECONDARY = _zant.ZANT_VIDEOOUT_SECONDARY


class DeviceId(_Named):
    """The device ids of the board models."""

    KT710D_64M = _zant.ZANT_DEVID_KT710D_64M
    KT710Q_64M = _zant.ZANT_DEVID_KT710Q_64M
    KT710D_128M = _zant.ZANT_DEVID_KT710D_128M
    KT710Q_128M = _zant.ZANT_DEVID_KT710Q_128M
    KT720D_256M = _zant.ZANT_DEVID_KT720D_256M
    KT720Q_256M = _zant.ZANT_DEVID_KT720Q_256M
    KT725D_256M = _zant.ZANT_DEVID_KT725D_256M
    KT725Q_256M = _zant.ZANT_DEVID_KT725Q_256M

    @property
    def model(self) -> str:
        """The board model: "Vantix 720q"."""
        return "Vantix " + self.name[2:6].lower()

    @property
    def memory_mb(self) -> int:
        """The board's memory in megabytes."""
        return int(self.name.rsplit("_", 1)[1][:-1])


class GenlockMode(_Named):
    """Genlock mode."""

    SLAVE = _zant.ZANT_GENLOCK_SLAVE
    MASTER = _zant.ZANT_GENLOCK_MASTER
    SLAVE_EXTERNAL = _zant.ZANT_GENLOCK_SLAVE_EXTERNAL


class SyncState(_Named):
    """A board's vertical sync alignment, as its driver reports it: 0 when it
    is aligned, else the reason it is not. A status word no member names
    reads as its plain number."""

    ALIGNED = 0
    NO_MASTER = 1
    SEVERAL_MASTERS = 2
    TIMING_DIFFERS = 3

    @property
    def reason(self) -> str:
        """In words: "aligned", "no master", "more than one master", "timing differs"."""
        return _SYNC_REASONS[self]


_SYNC_REASONS = {SyncState.ALIGNED: "aligned", SyncState.NO_MASTER: "no master",
                 SyncState.SEVERAL_MASTERS: "more than one master",
                 SyncState.TIMING_DIFFERS: "timing differs"}


def sync_reason(state: SyncState | int) -> str:
    """A sync state in words; an unnamed status word as "status N"."""
    return state.reason if isinstance(state, SyncState) else f"status {state}"


class GenlockMethod(_Named):
    """Genlock method."""

    METHOD_1 = _zant.ZANT_GENLOCK_METHOD_1
    METHOD_2 = _zant.ZANT_GENLOCK_METHOD_2


class ChanlockMode(_Named):
    """Channel lock mode (END is an accepted mode, not an end marker)."""

    DISABLE = _zant.ZANT_CHANLOCK_DISABLE
    MASTER_RTK = _zant.ZANT_CHANLOCK_MASTER_RTK
    MASTER = _zant.ZANT_CHANLOCK_MASTER
    SLAVE = _zant.ZANT_CHANLOCK_SLAVE
    END = _zant.ZANT_CHANLOCK_END


class ChanlockTest(_Named):
    """Channel lock test mode."""

    ENABLE_0 = _zant.ZANT_CHANLOCK_TEST_ENABLE_0
    ENABLE_1 = _zant.ZANT_CHANLOCK_TEST_ENABLE_1
    DISABLE = _zant.ZANT_CHANLOCK_TEST_DISABLE


class SyncMode(_Named):
    """The sync signal of the outputs."""

    ON_GREEN = _zant.ZANT_SYNC_ON_GREEN
    COMPOSITE = _zant.ZANT_SYNC_COMPOSITE
    SEPARATE = _zant.ZANT_SYNC_SEPARATE


class Supertiling(_Named):
    """Supertiling mode (the 710 series refuses it)."""

    DISABLE = _zant.ZANT_SUPERTILING_DISABLE
    X2 = _zant.ZANT_SUPERTILING_2X
    X4 = _zant.ZANT_SUPERTILING_4X


class MultiMSAA(_Named):
    """Multi-chip antialiasing mode."""

    HALF_HALF = _zant.ZANT_MULTI_MSAA_HALF_HALF
    QUARTER_HALF = _zant.ZANT_MULTI_MSAA_QUARTER_HALF
    HALF_ALL = _zant.ZANT_MULTI_MSAA_HALF_ALL
    QUARTER_ALL = _zant.ZANT_MULTI_MSAA_QUARTER_ALL
    DISABLE = _zant.ZANT_MULTI_MSAA_DISABLE


class SpatialTiling(_Named):
    """Spatial tiling mode."""

    DISABLE = _zant.ZANT_SPATIAL_TILING_DISABLE
    ENABLE = _zant.ZANT_SPATIAL_TILING_ENABLE
    ENABLE_SCISSOR = _zant.ZANT_SPATIAL_TILING_ENABLE_SCISSOR


class EnhancedVideoMode(_Named):
    """Enhanced video mode."""

    DISABLED = _zant.ZANT_EVIDEO_MODE_DISABLED
    MULTISYSTEM_STEREO = _zant.ZANT_EVIDEO_MODE_MULTISYSTEM_STEREO
    DUO = _zant.ZANT_EVIDEO_MODE_DUO
    PASSIVE_STEREO = _zant.ZANT_EVIDEO_MODE_PASSIVE_STEREO
    ACTIVE_STEREO = _zant.ZANT_EVIDEO_MODE_ACTIVE_STEREO
    DUO_ACTIVE_STEREO = _zant.ZANT_EVIDEO_MODE_DUO_ACTIVE_STEREO


class SensorMode(_Named):
    """Sensor rendering mode."""

    DISABLE = _zant.ZANT_SENSOR_MODE_DISABLE
    BITS_8 = _zant.ZANT_SENSOR_MODE_8BIT
    BITS_16 = _zant.ZANT_SENSOR_MODE_16BIT
    BITS_16_MULTISAMPLE = _zant.ZANT_SENSOR_MODE_16BIT_MULTISAMPLE


class AnisotropyType(_Named):
    """Anisotropic filtering type."""

    DISABLE = _zant.ZANT_ANISO_TYPE_DISABLE
    PERFORMANCE = _zant.ZANT_ANISO_TYPE_PERFORMANCE
    QUALITY = _zant.ZANT_ANISO_TYPE_QUALITY


class TexturePreference(_Named):
    """Texture preference."""

    HIGH_PERFORMANCE = _zant.ZANT_TEX_PREF_HIGH_PERFORMANCE
    PERFORMANCE = _zant.ZANT_TEX_PREF_PERFORMANCE
    QUALITY = _zant.ZANT_TEX_PREF_QUALITY
    HIGH_QUALITY = _zant.ZANT_TEX_PREF_HIGH_QUALITY


class LM80(_Named):
    """The board's two LM80 hardware-monitor chips."""

    MASTER = _zant.ZANT_LM80_MASTER
    SLAVE = _zant.ZANT_LM80_SLAVE


MAX_SWAP_INTERVAL: int = _zant.ZANT_MAX_SWAP_INTERVAL
MAX_MAX_ANISOTROPY: int = _zant.ZANT_MAX_MAX_ANISOTROPY
MIN_GAMMA: float = _zant.ZANT_MIN_GAMMA_VALUE
MAX_GAMMA: float = _zant.ZANT_MAX_GAMMA_VALUE
