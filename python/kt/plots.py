"""PNG plots of the board with matplotlib (loaded only when a plot is asked for)."""
from __future__ import annotations

import math
import struct
import time
from typing import Any

from .board import Board
from .enums import VideoOut


def _single(value: float) -> float:
    """`value` rounded to single precision, as the library computes."""
    return float(struct.unpack("f", struct.pack("f", value))[0])


def ramp(gamma: float, entries: int) -> list[int]:
    """The ramp the library loads for a gamma value: entry i is
    (i * k) ** (1 / gamma) * (entries - 1), truncated, with k the single-precision
    1 / (entries - 1)."""
    exponent = math.inf if gamma == 0 else _single(1.0 / gamma)
    step = _single(1.0 / (entries - 1))
    return [int(_single(i * step) ** exponent * (entries - 1)) for i in range(entries)]


def _figure(size: tuple[int, int]) -> Any:
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure
    figure = Figure(figsize=(size[0] / 100, size[1] / 100), dpi=100)
    FigureCanvasAgg(figure)
    return figure


def plot_gamma(board: Board, output: VideoOut, path: str, size: tuple[int, int]) -> None:
    """Writes the output's red, green and blue ramps against the identity."""
    gamma = board.gamma(output)
    # A board's ramps hold 10-bit entries, a stock adapter's 8-bit ones.
    entries = 1024 if board.is_board else 256
    figure = _figure(size)
    axes = figure.add_subplot()
    top = entries - 1
    axes.plot([0, top], [0, top], color="grey", linestyle="--", label="identity")
    for colour, value in (("red", gamma.red), ("green", gamma.green), ("blue", gamma.blue)):
        axes.plot(ramp(value, entries), color=colour, label=f"{colour} {value:.2f}")
    axes.set_xlim(0, top)
    axes.set_ylim(0, top)
    axes.set_xlabel("input")
    axes.set_ylabel("output")
    axes.set_title(f"{board.model}: {output.label} gamma ramps")
    axes.legend(loc="lower right")
    figure.savefig(path, format="png", dpi=100)


def record_sensors(board: Board, seconds: float, interval: float,
                   index: int = 0) -> tuple[list[float], list[Any]]:
    """Samples the sensors every `interval` seconds for `seconds`: (times, readings)."""
    start = time.monotonic()
    times, readings = [], []
    while True:
        now = time.monotonic() - start
        times.append(now)
        readings.append(board.sensors(index))
        if now + interval > seconds:
            return times, readings
        time.sleep(max(0.0, start + now + interval - time.monotonic()))


def plot_sensors(board: Board, seconds: float, interval: float, path: str,
                 size: tuple[int, int], index: int = 0) -> None:
    """Records the sensors, then writes temperatures and fan speeds over time."""
    times, readings = record_sensors(board, seconds, interval, index)
    figure = _figure(size)
    temperatures, fans = figure.subplots(2, 1, sharex=True)
    for name in readings[0].temperatures():
        temperatures.plot(times, [r.temperatures()[name] for r in readings], label=name)
    for name in readings[0].fans():
        fans.plot(times, [r.fans()[name] for r in readings], label=name)
    temperatures.set_ylabel("°C")
    temperatures.set_title(f"{board.model}: sensors")
    temperatures.legend(loc="upper left", fontsize="small", ncol=4)
    fans.set_ylabel("RPM")
    fans.set_xlabel("seconds")
    fans.legend(loc="upper left", fontsize="small")
    figure.savefig(path, format="png", dpi=100)
