"""The board's state as one document: what ktstat prints, as JSON or as text.

The document always has the same shape: a read that fails leaves its values
null and adds an entry to "errors" (function, code, reason), so one
unsupported function never hides the rest and every field name always exists.

It is built from the dictionaries and tuples `_zant` answers, without the
records: a one-shot ktstat need not load `dataclasses` for them.
"""
from __future__ import annotations

import math
import os
import time

import _zant

from .board import model_name
from .enums import DeviceId, SyncState, VideoOut, _Named, sync_reason
from .errors import ZantError
from .keys import FANS, TEMPERATURES, mode_text

TYPE_CHECKING = False  # the type checker's view; `typing` itself is not loaded
if TYPE_CHECKING:
    from typing import Any, Callable, Iterator, Mapping, TypeVar

    from .board import Board

    T = TypeVar("T")
    Document = dict[str, Any]


class _Reader:
    """Runs reads, keeping the errors of those that fail."""

    def __init__(self) -> None:
        self.errors: list[dict[str, Any]] = []

    def __call__(self, read: Callable[[], T]) -> T | None:
        try:
            return read()
        except ZantError as error:
            self.errors.append({"function": error.function, "code": error.code,
                                "reason": str(error).split(": ", 1)[1]})
            return None


def _label(value: Any) -> Any:
    """A mode's label, or the plain number the driver holds when no mode has it."""
    if value is None or not isinstance(value, _Named):
        return value
    return value.label


def collect(board: Board, sensor_index: int = 0) -> Document:
    """Reads the board's state into a status document (see ktstat.schema.json)."""
    read = _Reader()
    device_id = read(lambda: board.device_id)
    is_board = board.is_board
    known = _known(device_id) if is_board else None
    version = read(lambda: board.driver_version)
    timing = read(lambda: _answer(board, "zantGetCurrentVideoTiming"))
    sensors = read(lambda: _answer(board, "zantGetFanTempValues", sensor_index))
    gamma = {output.label: read(lambda: board.call("zantGetGammaValues", output))
             for output in VideoOut}
    return {
        "host": _host(),
        "time": time.strftime("%Y-%m-%dT%H:%M:%S+00:00", time.gmtime()),
        "board": {
            "model": None if device_id is None else model_name(device_id, is_board),
            "device_id": device_id,
            "memory_mb": known.memory_mb if known else None,
            "chips": read(lambda: board.num_chips),
            "driver_version": None if version is None else ".".join(map(str, version)),
        },
        "sync": {
            "genlock_mode": _label(read(lambda: board.genlock_mode)),
            "genlock_method": read(lambda: int(board.genlock_method)),
            "chanlock_mode": _label(read(lambda: board.chanlock_mode)),
            "sync_mode": _label(read(lambda: board.sync_mode)),
            "swap_interval": read(lambda: board.swap_interval),
            "alignment": _alignment(read(lambda: board.sync_state()) if is_board else None),
        },
        "timing": _timing(timing),
        "gamma": {output: dict(zip(("red", "green", "blue"), values or (None,) * 3))
                  for output, values in gamma.items()},
        "sensors": _sensors(sensors),
        "errors": read.errors,
    }


def _alignment(state: SyncState | int | None) -> str | None:
    """The vertical sync alignment in words ("aligned", "no master", ...)."""
    return None if state is None else sync_reason(state)


def _answer(board: Board, function: str, *args: Any) -> dict[str, Any]:
    """The dictionary a library function answers, as `_zant` gives it."""
    answer: dict[str, Any] = board.call(function, *args)[0]
    return answer


def _known(device_id: int | None) -> DeviceId | None:
    """The board model's device id, or None for a stock adapter's (or none)."""
    try:
        return None if device_id is None else DeviceId(device_id)
    except ValueError:
        return None


def _host() -> str:
    """The machine's name, as socket.gethostname() gives it, without loading `socket`."""
    uname = getattr(os, "uname", None)
    if uname is not None:
        return str(uname().nodename)
    import socket
    return socket.gethostname()


def _timing(timing: Mapping[str, int] | None) -> dict[str, Any]:
    if timing is None:
        return dict.fromkeys(("mode", "width", "height", "refresh_hz", "pixel_clock_khz",
                              "h_total", "v_total"))
    width, height, refresh = timing["hDisplay"], timing["vDisplay"], timing["vRefresh"]
    return {"mode": mode_text(width, height, refresh), "width": width, "height": height,
            "refresh_hz": refresh, "pixel_clock_khz": timing["pixelClock"],
            "h_total": timing["hTotal"], "v_total": timing["vTotal"]}


def _sensors(values: Mapping[str, Any] | None) -> dict[str, Any]:
    return {"temperatures_c": {name: None if values is None else values[key]
                               for name, key in TEMPERATURES},
            "fans_rpm": {name: None if values is None else values[key] for name, key in FANS}}


# Units by the ending of a field's name, longest ending first: the values of
# "sensors.temperatures_c.fpga" are in °C, "timing.pixel_clock_khz" in kHz.
UNITS: list[tuple[str, str]] = [("_khz", "kHz"), ("_hz", "Hz"), ("_rpm", "RPM"), ("_c", "°C"),
                                ("_mb", "MB")]


def unit(field: str) -> str:
    """The unit of a dotted field name ("" when it has none): the one its
    innermost name with a unit ending tells."""
    for name in reversed(field.split(".")):
        for ending, text in UNITS:
            if name.endswith(ending):
                return text
    return ""


class _Unreadable:
    """A board on which every read fails: what collect() makes of it is a
    document with every field and no value, whose names are the fields."""

    is_board = False

    def call(self, function: str, *args: Any) -> tuple[Any, ...]:
        raise ZantError(_zant.ZANT_FUNCTION_NOT_SUPPORTED, function)

    def __getattr__(self, name: str) -> Any:
        raise ZantError(_zant.ZANT_FUNCTION_NOT_SUPPORTED, name)


def fields() -> list[str]:
    """The dotted names of every value of a status document."""
    return [name for name, _ in flatten(collect(_Unreadable()))]  # type: ignore[arg-type]


def flatten(document: Document, prefix: str = "") -> Iterator[tuple[str, Any]]:
    """(dotted name, value) of every leaf: "sync.genlock_mode", "sensors.fans_rpm.r0"."""
    for key, value in document.items():
        name = prefix + key
        if isinstance(value, dict):
            yield from flatten(value, name + ".")
        elif key != "errors":
            yield name, value


def finite(value: Any) -> Any:
    """The document (or a part of it) with every NaN or infinity as None: JSON
    has no such numbers, and CSV shows None as an empty field."""
    if isinstance(value, dict):
        return {key: finite(item) for key, item in value.items()}
    if isinstance(value, list):
        return [finite(item) for item in value]
    if isinstance(value, float) and not math.isfinite(value):
        return None
    return value


def _show(value: Any, unit: str = "", digits: int = 1) -> str:
    if value is None:
        return "n/a"
    if isinstance(value, float):
        return f"{value:.{digits}f}{unit}"
    return f"{value}{unit}"


def _row(label: str, text: str) -> str:
    return f"  {label:<17}{text}"


def render(document: Document) -> str:
    """The one-screen summary of a status document."""
    board, sync, timing = document["board"], document["sync"], document["timing"]
    memory = f", {board['memory_mb']} MB" if board["memory_mb"] else ""
    device = "n/a" if board["device_id"] is None else f"{board['device_id']:#x}"
    lines = [
        f"{_show(board['model'])} (device id {device}{memory}) on {document['host']}",
        _row("chips", _show(board["chips"])),
        _row("driver", _show(board["driver_version"])),
        _row("genlock", f"{_show(sync['genlock_mode'])}, method {_show(sync['genlock_method'])}"
                        + ("" if sync.get("alignment") is None else
                           f", vertical sync {sync['alignment']}")),
        _row("channel lock", _show(sync["chanlock_mode"])),
        _row("sync", f"{_show(sync['sync_mode'])}, swap interval {_show(sync['swap_interval'])}"),
        _row("timing", "n/a" if timing["mode"] is None else
             f"{timing['mode']}  (pixel clock {timing['pixel_clock_khz'] / 1000:g} MHz, "
             f"totals {timing['h_total']}x{timing['v_total']})"),
    ]
    display = document.get("display")
    if display is not None:
        lines.append(_row("display", f"{display['index']} ({display['output']} output), "
                                     f"{display['desktop_mode']}"))
    for output, values in document["gamma"].items():
        if display is not None and output != display["output"]:
            continue  # only the chosen display's
        lines.append(_row(f"gamma {output}", "n/a" if values["red"] is None else " ".join(
            f"{c[0]} {values[c]:.2f}" for c in ("red", "green", "blue"))))
    sensors = document["sensors"]
    if sensors["fans_rpm"]["r0"] is None:
        lines.append(_row("sensors", "n/a"))
    else:
        temps = sensors["temperatures_c"]
        names = list(temps)
        for start in range(0, len(names), 4):
            lines.append(_row("temperatures" if start == 0 else "", ", ".join(
                f"{n} {_show(temps[n], ' °C')}" for n in names[start:start + 4])))
        lines.append(_row("fans", ", ".join(
            f"{n} {_show(v, ' RPM')}" for n, v in sensors["fans_rpm"].items())))
    if document["errors"]:
        lines += _failures(document["errors"])
    return "\n".join(lines)


def report(document: Document) -> str:
    """The full report: every value of the document, one per line, grouped
    by section, with its unit."""
    lines: list[str] = []

    def section(values: Mapping[str, Any], path: str, depth: int) -> None:
        for key, value in values.items():
            name = f"{path}.{key}" if path else key
            ending = next((e for e, _ in UNITS if key.endswith(e)), "")
            title = key[:len(key) - len(ending)].replace("_", " ")
            if isinstance(value, dict):
                lines.append("    " * depth + title)
                section(value, name, depth + 1)
            elif key != "errors":
                shown = "n/a" if value is None else f"{_show(value, digits=2)} {unit(name)}"
                lines.append(f"{'    ' * depth}{title:<{32 - 4 * depth}}: {shown.rstrip()}")

    section(document, "", 0)
    if document["errors"]:
        lines.append("errors")
        lines += [f"    {e['function']:<28}: {e['reason']}" for e in document["errors"]]
    return "\n".join(lines)


def _failures(errors: list[dict[str, Any]]) -> list[str]:
    """The failed reads, one paragraph per reason: a stock adapter fails many alike."""
    import textwrap  # compiles its patterns when loaded: only when there is text to wrap
    reasons: dict[str, list[str]] = {}
    for error in errors:
        reasons.setdefault(error["reason"], []).append(error["function"])
    lines: list[str] = []
    for reason, functions in reasons.items():
        lines += textwrap.wrap(f"{reason}: {', '.join(functions)}", width=78,
                               initial_indent="  n/a: ", subsequent_indent="    ")
    return lines
