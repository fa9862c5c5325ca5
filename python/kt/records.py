"""The library's three records as dataclasses, converted from and to the
dictionaries `_zant` exchanges."""
from __future__ import annotations

import dataclasses
from dataclasses import dataclass
from typing import Any, Mapping


@dataclass(frozen=True)
class VideoTiming:
    """A video timing: pixels per line, lines per frame, sync, pixel clock in kHz.

    `v_refresh` is the refresh in Hz that the library computes from the pixel
    clock and the totals; it is never sent to the driver.
    """

    h_total: int
    h_display: int
    h_sync_start: int
    h_sync_width: int
    h_polarity: int
    v_total: int
    v_display: int
    v_sync_start: int
    v_sync_width: int
    v_polarity: int
    pixel_clock: int
    v_refresh: int

    @classmethod
    def from_dict(cls, values: Mapping[str, int]) -> VideoTiming:
        """From a `_zant` timing dictionary ("hTotal", ... "vRefresh")."""
        return cls(*(int(values[key]) for key in _TIMING_KEYS))

    def to_dict(self) -> dict[str, int]:
        """The `_zant` timing dictionary, as zantSetCustomVideoModes takes it."""
        return dict(zip(_TIMING_KEYS, dataclasses.astuple(self)))

    def __str__(self) -> str:
        return f"{self.h_display}x{self.v_display}@{self.v_refresh}"


_TIMING_KEYS = ("hTotal", "hDisplay", "hSyncStart", "hSyncWidth", "hPolarity", "vTotal",
                "vDisplay", "vSyncStart", "vSyncWidth", "vPolarity", "pixelClock", "vRefresh")


@dataclass(frozen=True)
class SystemVideoMode:
    """A desktop display mode: width and height in pixels, refresh in Hz."""

    width: int
    height: int
    refresh: int

    @classmethod
    def from_dict(cls, values: Mapping[str, int]) -> SystemVideoMode:
        return cls(int(values["width"]), int(values["height"]), int(values["refresh"]))

    @classmethod
    def parse(cls, text: str) -> SystemVideoMode:
        """From "1280x1024@60"; ValueError when the text is not of that form."""
        size, at, refresh = text.partition("@")
        width, x, height = size.lower().partition("x")
        if not (at and x):
            raise ValueError(f"'{text}' is not a mode such as 1280x1024@60")
        return cls(int(width), int(height), int(refresh))

    def __str__(self) -> str:
        return f"{self.width}x{self.height}@{self.refresh}"


@dataclass(frozen=True)
class FanTempValues:
    """The board's temperatures in degrees Celsius and fan speeds in RPM.

    r0 and r1 are the board's two sensor sets, each with a fan, a package, a
    board and a memory sensor. A value of exactly 0 means the sensor's raw
    reading was 0 (no reading).
    """

    fpga_temp: float
    lm80_temp: float
    r0_fan_speed: int
    r1_fan_speed: int
    r0_pkg_temp: float
    r1_pkg_temp: float
    r0_brd_temp: float
    r1_brd_temp: float
    r0_mem_temp: float
    r1_mem_temp: float

    @classmethod
    def from_dict(cls, values: Mapping[str, Any]) -> FanTempValues:
        """From a `_zant` fan and temperature dictionary."""
        return cls(*(values[key] for key in FAN_TEMP_KEYS))

    def temperatures(self) -> dict[str, float]:
        """The eight temperatures in °C, by short name ("fpga", "r0_package", ...)."""
        return {name: getattr(self, field) for name, field in TEMPERATURES}

    def fans(self) -> dict[str, int]:
        """The two fan speeds in RPM, by set ("r0", "r1")."""
        return {"r0": self.r0_fan_speed, "r1": self.r1_fan_speed}


FAN_TEMP_KEYS = ("FPGATemp", "LM80Temp", "r0FanSpeed", "r1FanSpeed", "r0PkgTemp", "r1PkgTemp",
                 "r0BrdTemp", "r1BrdTemp", "r0MemTemp", "r1MemTemp")
# Short sensor names and the fields that hold them, in the record's order.
TEMPERATURES = (("fpga", "fpga_temp"), ("lm80", "lm80_temp"),
                ("r0_package", "r0_pkg_temp"), ("r1_package", "r1_pkg_temp"),
                ("r0_board", "r0_brd_temp"), ("r1_board", "r1_brd_temp"),
                ("r0_memory", "r0_mem_temp"), ("r1_memory", "r1_mem_temp"))
