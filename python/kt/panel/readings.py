"""What the panel shows: the state of one display, and the sensors' recent
history, sampled in the background so the charts cover the last minutes even
right after the page opens."""
from __future__ import annotations

import re
import threading
import time
from collections import deque
from contextlib import contextmanager
from typing import Any, Callable, Iterable, Iterator

from ..board import Board
from ..enums import MAX_GAMMA, MAX_SWAP_INTERVAL, MIN_GAMMA, GenlockMethod, GenlockMode, VideoOut
from ..errors import ZantError
from ..keys import FANS, TEMPERATURES
from ..status import collect, finite
from .settings import SETTINGS

# The outputs a page can show: the library's video outputs.
OUTPUTS = tuple(VideoOut)


class BoardAccess:
    """Opens the board for one piece of work at a time.

    The library takes no lock and a genlock change runs the cleanup program
    for a while: callers must serialise their calls, so every request and
    the sampler go through this one lock.
    """

    def __init__(self, opener: Callable[[], Board]) -> None:
        self._opener = opener
        self._lock = threading.Lock()

    @contextmanager
    def board(self) -> Iterator[Board]:
        with self._lock, self._opener() as board:
            yield board


def _words(function: str) -> str:
    """A library function as words: zantGetGenlockMode -> "genlock mode"."""
    name = re.sub(r"^zant(Get|Set)?", "", function)
    return re.sub(r"(?<=[a-z0-9])(?=[A-Z])", " ", name).lower()


def _reading(read: Callable[[], Any], errors: list[dict[str, Any]]) -> Any:
    try:
        return read()
    except ZantError as error:
        errors.append({"function": error.function, "code": error.code,
                       "reason": str(error).split(": ", 1)[1]})
        return None


def displays(board: Board) -> list[dict[str, Any]]:
    """The displays (video outputs) of the board: the primary always, the
    secondary when it has a desktop mode to read."""
    found = []
    for output in OUTPUTS:
        try:
            mode = str(board.desktop_mode(output))
        except ZantError:
            if output != VideoOut.PRIMARY:
                continue
            mode = None
        found.append({"id": int(output), "name": output.label, "desktop_mode": mode})
    return found


def display_state(board: Board, output: VideoOut) -> dict[str, Any]:
    """The page's document for one display: the status document of ktstat,
    with this display's desktop modes, gamma stages and the named settings,
    what the adapter lacks, and the ranges the controls accept."""
    document = collect(board)
    errors: list[dict[str, Any]] = document["errors"]
    mode = _reading(lambda: board.desktop_mode(output), errors)
    modes = _reading(lambda: board.desktop_modes(output), errors) or []
    settings = {}
    for setting in SETTINGS:
        value = _reading(lambda: getattr(board, setting.attribute), errors)
        settings[setting.name] = None if value is None else setting.shown(value)
    locked = None
    if board.is_board:  # the driver's report of vertical sync aligned, as the exporter reads it
        locked = _reading(board.vertical_sync_align, errors)
    lacks = sorted({_words(e["function"]) for e in errors
                    if e["code"] == 2})  # not supported: what this adapter does not offer
    shown: dict[str, Any] = finite({
        **document,
        "display": {"id": int(output), "name": output.label},
        "sync": {**document["sync"], "genlock_locked": locked},
        "gamma": {"output": output.label, **document["gamma"][output.label]},
        "desktop": {"mode": None if mode is None else str(mode),
                    "modes": in_order({str(m) for m in modes})},
        "settings": settings,
        "stock_adapter": not board.is_board,
        "lacks": lacks,
        "limits": limits(board),
    })
    return shown


def limits(board: Board) -> dict[str, Any]:
    """The ranges and choices the controls offer, as the library takes them."""
    return {
        "gamma": [MIN_GAMMA, MAX_GAMMA],
        "swap_interval": [0, MAX_SWAP_INTERVAL],
        "genlock_modes": [m.label for m in GenlockMode],
        "genlock_methods": [int(m) for m in GenlockMethod],
        "settings": {s.name: s.describe(board) for s in SETTINGS},
    }


def in_order(modes: Iterable[str]) -> list[str]:
    """Modes ("1280x1024@60") by width, height and refresh."""
    return sorted(modes, key=lambda text: tuple(int(n) for n in re.split(r"[x@]", text)))


class SensorHistory:
    """The sensors' last minutes: one sample every `interval` seconds, kept
    for `span` seconds (ten minutes), taken by a background thread."""

    def __init__(self, access: BoardAccess, interval: float = 2.0, span: float = 600.0) -> None:
        self.access = access
        self.interval = interval
        self.samples: deque[dict[str, Any]] = deque(maxlen=max(2, int(span / interval)))
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, name="sensor history", daemon=True)

    def start(self) -> None:
        self._thread.start()

    def stop(self) -> None:
        self._stop.set()

    def _run(self) -> None:
        while not self._stop.is_set():
            self.sample()
            self._stop.wait(self.interval)

    def sample(self) -> None:
        try:
            with self.access.board() as board:
                values = board.call("zantGetFanTempValues", 0)[0]
        except Exception:  # no board, or no sensors: the chart shows the gap
            return
        self.samples.append(finite({
            "time": time.time(),
            "temperatures_c": {name: values[key] for name, key in TEMPERATURES},
            "fans_rpm": {name: values[key] for name, key in FANS},
        }))

    def document(self) -> dict[str, Any]:
        return {"interval_s": self.interval, "samples": list(self.samples)}
