"""The library's records as dataclasses, converted from and to the
dictionaries `_zant` exchanges.

This module loads `dataclasses` (and with it `inspect` and `ast`), the larger
part of what the package costs to load, so the package imports it only when a
record is first asked for.
"""
from __future__ import annotations

import dataclasses
from dataclasses import dataclass

from .keys import FAN_TEMP_KEYS, FANS, TEMPERATURES, TIMING_KEYS, mode_text

TYPE_CHECKING = False  # the type checker's view; `typing` itself is not loaded
if TYPE_CHECKING:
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
        return cls(*(int(values[key]) for key in TIMING_KEYS))

    def to_dict(self) -> dict[str, int]:
        """The `_zant` timing dictionary, as zantSetCustomVideoModes takes it."""
        return dict(zip(TIMING_KEYS, dataclasses.astuple(self)))

    def __str__(self) -> str:
        return mode_text(self.h_display, self.v_display, self.v_refresh)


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
        try:
            if at and x:
                return cls(int(width), int(height), int(refresh))
        except ValueError:
            pass
        raise ValueError(f"'{text}' is not a mode such as 1280x1024@60")

    def __str__(self) -> str:
        return mode_text(self.width, self.height, self.refresh)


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
        return {name: getattr(self, _FIELDS[key]) for name, key in TEMPERATURES}

    def fans(self) -> dict[str, int]:
        """The two fan speeds in RPM, by set ("r0", "r1")."""
        return {name: getattr(self, _FIELDS[key]) for name, key in FANS}


# The field of FanTempValues that holds each `_zant` key.
_FIELDS = dict(zip(FAN_TEMP_KEYS, (field.name for field in dataclasses.fields(FanTempValues))))


@dataclass(frozen=True)
class Gamma:
    """The gamma values of one output, one per colour, from 0.0 to 4.0."""

    red: float
    green: float
    blue: float

    def __str__(self) -> str:
        return f"{self.red:.2f} {self.green:.2f} {self.blue:.2f}"
