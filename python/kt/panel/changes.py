"""The changes the panel makes, each checked before it reaches the library,
with the ranges the library takes, and answered as before -> after.

A body model per change (pydantic, so the API documents itself); `apply`
reads the value, writes, and reads it back. A refusal of the library raises
Refused with its reason in words.
"""
from __future__ import annotations

import enum
import math
from typing import Any, Callable, Union

from pydantic import BaseModel, Extra, StrictBool, StrictFloat, StrictInt, validator

from ..board import Board
from ..enums import (MAX_GAMMA, MAX_SWAP_INTERVAL, MIN_GAMMA, GenlockMethod, GenlockMode,
                     VideoOut, _Named)
from ..errors import CleanupNotRun, ZantError
from ..records import SystemVideoMode

# What result 3 of a genlock change means: the mode is set in the driver, but
# the cleanup program could not be started on the interactive desktop.
CLEANUP_NOT_RUN = "set, but the cleanup program did not run"


class Refused(Exception):
    """The library refused a change: `reason` in words, `function` and `code`."""

    def __init__(self, error: ZantError, control: str) -> None:
        super().__init__(str(error))
        self.reason = str(error).split(": ", 1)[-1]
        self.function = error.function
        self.code = error.code
        self.control = control


class _Body(BaseModel):
    class Config:
        extra = Extra.forbid  # a misspelt field is an error, not silently ignored


GenlockModeName = enum.Enum("GenlockModeName",  # type: ignore[misc]
                            {m.name: m.label for m in GenlockMode}, type=str)


class GenlockModeChange(_Body):
    """The genlock mode, by name."""

    value: GenlockModeName


class GenlockMethodChange(_Body):
    """The genlock method: 1 or 2."""

    value: StrictInt

    @validator("value")
    def _method(cls, value: int) -> int:
        if value not in [int(m) for m in GenlockMethod]:
            raise ValueError("must be 1 or 2")
        return value


class SwapIntervalChange(_Body):
    """The swap interval in frames."""

    value: StrictInt

    @validator("value")
    def _interval(cls, value: int) -> int:
        if not 0 <= value <= MAX_SWAP_INTERVAL:
            raise ValueError(f"must be from 0 to {MAX_SWAP_INTERVAL}")
        return value


def _number(value: Any) -> Any:
    """A JSON number, not a string or true/false that converts to one."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError("must be a number")
    return value


class GammaChange(_Body):
    """The gamma value of each colour."""

    red: float
    green: float
    blue: float

    _numbers = validator("red", "green", "blue", pre=True, allow_reuse=True)(_number)

    @validator("red", "green", "blue")
    def _gamma(cls, value: float) -> float:
        if not (math.isfinite(value) and MIN_GAMMA <= value <= MAX_GAMMA):
            raise ValueError(f"must be from {MIN_GAMMA:g} to {MAX_GAMMA:g}")
        return float(value)


class DesktopModeChange(_Body):
    """A desktop mode the display offers, as "1280x1024@60"."""

    mode: str

    @validator("mode")
    def _mode(cls, value: str) -> str:
        if len(value) > 40:
            raise ValueError("is not a mode such as 1280x1024@60")
        return str(SystemVideoMode.parse(value))


class SettingChange(_Body):
    """A named setting's new value: true or false, a whole number, or a number."""

    value: Union[StrictBool, StrictInt, StrictFloat]


def _text(value: Any) -> str:
    if isinstance(value, bool):
        return "on" if value else "off"
    if isinstance(value, _Named):
        return value.label
    if isinstance(value, float):
        return f"{value:g}"
    return str(value)


def change(control: str, read: Callable[[], Any], write: Callable[[], None],
           tolerate: Callable[[ZantError], str | None] = lambda error: None) -> dict[str, Any]:
    """Reads, writes, reads again: {"control", "before", "after", "note"}.

    `tolerate` turns a failure that still made the change into a note;
    another failure raises Refused. A value that cannot be read shows the
    reason in place of the value: the change itself is still made.
    """
    try:
        before = _text(read())
    except ZantError as error:
        before = f"n/a ({str(error).split(': ', 1)[-1]})"
    note = None
    try:
        write()
    except ZantError as error:
        note = tolerate(error)
        if note is None:
            raise Refused(error, control) from None
    try:
        after = _text(read())
    except ZantError as error:
        after = f"n/a ({str(error).split(': ', 1)[-1]})"
    return {"control": control, "before": before, "after": after, "note": note}


def _cleanup_not_run(error: ZantError) -> str | None:
    return CLEANUP_NOT_RUN if isinstance(error, CleanupNotRun) else None


def set_genlock_mode(board: Board, body: GenlockModeChange) -> dict[str, Any]:
    mode = GenlockMode.from_label(body.value.value)

    def write() -> None:
        board.genlock_mode = mode

    return change("genlock_mode", lambda: board.genlock_mode, write, _cleanup_not_run)


def set_genlock_method(board: Board, body: GenlockMethodChange) -> dict[str, Any]:
    def write() -> None:
        board.genlock_method = GenlockMethod(body.value)

    return change("genlock_method", lambda: int(board.genlock_method), write)


def set_swap_interval(board: Board, body: SwapIntervalChange) -> dict[str, Any]:
    def write() -> None:
        board.swap_interval = body.value

    return change("swap_interval", lambda: board.swap_interval, write)


def set_gamma(board: Board, output: VideoOut, body: GammaChange) -> dict[str, Any]:
    return change("gamma", lambda: board.gamma(output),
                  lambda: board.set_gamma(output, body.red, body.green, body.blue))


def set_desktop_mode(board: Board, output: VideoOut, mode: SystemVideoMode) -> dict[str, Any]:
    return change("desktop_mode", lambda: board.desktop_mode(output),
                  lambda: board.set_desktop_mode(output, mode))


def set_setting(board: Board, name: str, attribute: str, value: Any) -> dict[str, Any]:
    return change(f"setting:{name}", lambda: getattr(board, attribute),
                  lambda: setattr(board, attribute, value))
