"""The named driver settings the panel changes: the board-wide rows of the
driver's settings table, by their value names, each with the Board attribute
that reads and writes it and the values the library takes."""
from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Any, Callable

from ..board import Board

INT32_MAX = 2**31 - 1


@dataclass(frozen=True)
class Setting:
    """One named setting. `kind` is "switch", "count" or "number"; a count's
    largest value is `largest` (a number, or a function of the board)."""

    name: str
    attribute: str
    label: str
    kind: str
    largest: int | Callable[[Board], int] = INT32_MAX

    def shown(self, value: Any) -> Any:
        """A value read from the board, as the page and the API give it."""
        if self.kind == "switch":
            return bool(value)
        return value

    def describe(self, board: Board) -> dict[str, Any]:
        """The setting's kind and range, for the page's control."""
        limits: dict[str, Any] = {"label": self.label, "kind": self.kind}
        if self.kind == "count":
            limits["range"] = [0, self.maximum(board)]
        return limits

    def maximum(self, board: Board) -> int:
        return self.largest(board) if callable(self.largest) else self.largest

    def check(self, value: Any, board: Board) -> Any:
        """`value` as the library takes it; ValueError saying why not."""
        if self.kind == "switch":
            if not isinstance(value, bool):
                raise ValueError("must be true or false")
            return value
        if self.kind == "count":
            if isinstance(value, bool) or not isinstance(value, int):
                raise ValueError("must be a whole number")
            largest = self.maximum(board)
            if not 0 <= value <= largest:
                raise ValueError(f"must be from 0 to {largest}")
            return value
        if isinstance(value, bool) or not isinstance(value, (int, float)) \
                or not math.isfinite(value) or abs(value) > 3.4e38:
            raise ValueError("must be a finite number")
        return float(value)


def _chips(board: Board) -> int:
    try:
        return int(board.num_chips)
    except Exception:  # the count cannot be read: the library then takes only 0
        return 0


SETTINGS: tuple[Setting, ...] = (
    Setting("ExternalMsaaSamples", "ext_msaa_samples", "external multisample count", "count",
            _chips),
    Setting("ForceImmedTexSubImageLoad", "immediate_tex_sub_image_load",
            "immediate texture sub-image loads", "switch"),
    Setting("EnableAlphaToCoverage", "alpha_to_coverage", "alpha to coverage", "switch"),
    Setting("PointSizeMinClamp", "point_size_min_clamp", "smallest point size clamp", "count"),
    Setting("TextureClampCompatibility", "texture_clamp_compatibility",
            "texture clamp compatibility", "switch"),
    Setting("AggressiveDLOpt", "aggressive_dl_optimization", "aggressive display-list "
            "optimisation", "switch"),
    Setting("FogPerPixel", "per_pixel_fog", "per-pixel fog", "switch"),
    Setting("SensorApplyToPixelShaders", "sensor_apply_to_pixel_shaders",
            "sensor mode also for pixel shaders", "switch"),
    Setting("ExtendColorPrecision", "extend_color_precision", "extended colour precision",
            "switch"),
    Setting("ExtendScreenDoor", "extend_screen_door", "extended screen door", "switch"),
    Setting("StereoAbsolute", "stereo_absolute", "absolute stereo", "switch"),
    Setting("StereoApplyToOrthographic", "stereo_apply_to_orthographic",
            "stereo also for orthographic projections", "switch"),
    Setting("StereoFocalDistance", "stereo_focal_distance", "stereo focal distance", "number"),
)

BY_NAME = {setting.name: setting for setting in SETTINGS}
