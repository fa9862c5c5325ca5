"""The displays a board drives: its outputs that answer a desktop mode,
numbered as the library numbers them (0 primary, 1 secondary).

`ktstat --list` lists them and `ktstat --display` picks one by number or
name; a display the board does not drive is refused, never ignored.
"""
from __future__ import annotations

from .enums import VideoOut
from .errors import ZantError

TYPE_CHECKING = False
if TYPE_CHECKING:
    from .board import Board


def found(board: Board) -> list[tuple[VideoOut, str]]:
    """(output, its desktop mode as 1280x1024@60) of every display the board drives."""
    displays = []
    for output in VideoOut:
        try:
            mode = board.desktop_mode(output)
        except ZantError:
            continue  # no display on this output
        displays.append((output, str(mode)))
    return displays


def listing(board: Board) -> list[str]:
    """One line per display, as `ktstat --list` prints them."""
    return [f"Display {int(output)}: {output.label} output, {mode}"
            for output, mode in found(board)]


def select(board: Board, name: str) -> tuple[VideoOut, str]:
    """The display `name` (its number or its output's name) and its mode;
    ValueError naming the displays there are when the board drives no such display."""
    displays = found(board)
    for output, mode in displays:
        if name.strip().lower() in (str(int(output)), output.label):
            return output, mode
    there = ", ".join(f"{int(output)} ({output.label})" for output, _ in displays) or "none"
    raise ValueError(f"no display '{name}' on this board (displays: {there})")
