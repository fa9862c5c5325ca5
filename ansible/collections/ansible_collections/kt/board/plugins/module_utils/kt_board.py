"""What the kt.board modules share: reading a board's state and changing the
values a wall needs through the package kt, in plain Python (no Ansible), so
that it can be used and tested on its own."""
from __future__ import annotations

import math
from typing import Any, Callable

# Values of the board that the module sets, in the order it sets them: the
# genlock mode last, because its change runs the cleanup program on the
# desktop, which should see the final desktop mode.
ORDER = ("desktop_mode", "gamma", "swap_interval", "genlock_method", "settings", "genlock_mode")
GAMMA_TOLERANCE = 1e-4  # the driver keeps gamma in single precision


class ChangeError(Exception):
    """A value could not be read, understood or set; the text says which and why."""


def shown(value: Any) -> Any:
    """A board value as the modules return it: a mode by its label ("master"),
    the genlock method and plain numbers as numbers."""
    from kt.enums import GenlockMethod, _Named
    if isinstance(value, GenlockMethod):
        return int(value)
    if isinstance(value, _Named):
        return value.label
    if isinstance(value, float):
        return round(value, 6)
    return value


def settable_names() -> list[str]:
    """The kt.Board values one setter sets, by attribute name."""
    from kt.board import Board, _Value
    return sorted(name for name, member in vars(Board).items()
                  if isinstance(member, _Value) and member.setter is not None)


def parsed(name: str, current: Any, value: Any) -> Any:
    """`value` as the kind of value `current` is (a mode by its label or
    number, a switch as a boolean, a number)."""
    from kt.enums import _Named
    try:
        if isinstance(current, _Named):
            return type(current).from_label(str(value))
        if isinstance(current, bool):
            if isinstance(value, str):
                return {"true": True, "yes": True, "on": True, "1": True, "false": False,
                        "no": False, "off": False, "0": False}[value.strip().lower()]
            return bool(value)
        if isinstance(current, float):
            return float(value)
        return int(value)
    except (KeyError, ValueError, TypeError) as error:
        raise ChangeError(f"{name}: '{value}' is not a value it takes ({error})") from None


def same(current: Any, wanted: Any) -> bool:
    if isinstance(current, float) or isinstance(wanted, float):
        return math.isclose(float(current), float(wanted), abs_tol=GAMMA_TOLERANCE)
    return bool(current == wanted)


class Change:
    """One value the module manages: how to read it, turn the wanted value
    into the board's kind, and write it."""

    def __init__(self, name: str, read: Callable[[], Any], convert: Callable[[Any, Any], Any],
                 write: Callable[[Any], None], compare: Callable[[Any, Any], bool] = same,
                 show: Callable[[Any], Any] = shown) -> None:
        self.name, self.read, self.convert, self.write = name, read, convert, write
        self.compare, self.show = compare, show


def _gamma_values(value: Any) -> tuple[float, float, float]:
    if isinstance(value, dict):
        return float(value["red"]), float(value["green"]), float(value["blue"])
    if isinstance(value, (list, tuple)):
        red, green, blue = (float(v) for v in value)
        return red, green, blue
    return (float(value),) * 3


def _gamma_of(gamma: Any) -> tuple[float, float, float]:
    return float(gamma.red), float(gamma.green), float(gamma.blue)


def changes(board: Any, wanted: dict[str, Any], desktop_output: int = 0,
            gamma_output: str = "primary") -> list[Change]:
    """The Change of every value `wanted` names (None: leave it), in ORDER."""
    from kt.enums import VideoOut
    from kt.records import SystemVideoMode
    output = VideoOut.from_label(gamma_output)
    found: dict[str, list[Change]] = {}

    def value_change(name: str) -> Change:
        if name not in settable_names():
            raise ChangeError(f"{name}: no such setting (settings: {', '.join(settable_names())})")
        return Change(name, lambda: getattr(board, name),
                      lambda current, value: parsed(name, current, value),
                      lambda value: setattr(board, name, value))

    doubled = set(wanted.get("settings") or {}) & set(ORDER)
    if doubled:
        raise ChangeError(f"{', '.join(sorted(doubled))}: an option of its own, not a setting")
    for key in ("swap_interval", "genlock_method", "genlock_mode"):
        if wanted.get(key) is not None:
            found[key] = [value_change(key)]
    if wanted.get("desktop_mode") is not None:
        found["desktop_mode"] = [Change(
            "desktop_mode", lambda: board.desktop_mode(desktop_output),
            lambda current, value: SystemVideoMode.parse(str(value)),
            lambda mode: board.set_desktop_mode(desktop_output, mode),
            compare=lambda a, b: str(a) == str(b), show=str)]
    if wanted.get("gamma") is not None:
        found["gamma"] = [Change(
            "gamma", lambda: _gamma_of(board.gamma(output)),
            lambda current, value: _gamma_values(value),
            lambda values: board.set_gamma(output, *values),
            compare=lambda a, b: all(same(x, y) for x, y in zip(a, b)),
            show=lambda values: dict(zip(("red", "green", "blue"),
                                         (round(v, 6) for v in values))))]
    found["settings"] = [value_change(name) for name in sorted(wanted.get("settings") or {})]
    return [change for key in ORDER for change in found.get(key, [])]


def configure(board: Any, wanted: dict[str, Any], check_mode: bool, **outputs: Any) -> dict[str, Any]:
    """Reads every value `wanted` names, sets those that differ (none in
    check mode) and answers {changed, before, after}. Raises ChangeError,
    whose `result` holds what was done up to the failure."""
    from kt.errors import ZantError
    settings = wanted.get("settings") or {}
    before: dict[str, Any] = {}
    after: dict[str, Any] = {}
    changed = False

    def place(into: dict[str, Any], change: Change, value: Any) -> None:
        if change.name in settings:
            into.setdefault("settings", {})[change.name] = change.show(value)
        else:
            into[change.name] = change.show(value)

    try:
        plan = changes(board, wanted, **outputs)
        for change in plan:
            current = change.read()
            try:
                goal = change.convert(current, settings.get(change.name,
                                                            wanted.get(change.name)))
            except (ValueError, TypeError, KeyError) as error:
                raise ChangeError(f"{change.name}: {error}") from None
            place(before, change, current)
            if change.compare(current, goal):
                place(after, change, current)
                continue
            changed = True
            if not check_mode:
                change.write(goal)
                goal = change.read()  # what the board holds now
            place(after, change, goal)
    except (ZantError, ChangeError) as error:
        failure = ChangeError(str(error))
        failure.result = {"changed": changed, "before": before, "after": after}  # type: ignore
        raise failure from None
    return {"changed": changed, "before": before, "after": after}


def facts(board: Any, desktop_output: int = 0) -> dict[str, Any]:
    """The board's state as the fact kt_board: identity, genlock, timing,
    desktop mode, gamma, and the reads that failed."""
    from kt.errors import ZantError
    from kt.status import collect
    document = collect(board)
    errors = [f"{e['function']}: {e['reason']}" for e in document["errors"]]

    def read(what: Callable[[], Any]) -> Any:
        try:
            return what()
        except ZantError as error:
            errors.append(str(error))
            return None

    desktop = read(lambda: board.desktop_mode(desktop_output))
    sync = document["sync"]
    return {
        "model": document["board"]["model"],
        "device_id": document["board"]["device_id"],
        "chips": document["board"]["chips"],
        "driver_version": document["board"]["driver_version"],
        "genlock": {"mode": sync["genlock_mode"], "method": sync["genlock_method"],
                    "locked": None if sync["alignment"] is None
                    else sync["alignment"] == "aligned",
                    "sync_state": sync["alignment"], "swap_interval": sync["swap_interval"]},
        "timing": document["timing"],
        "desktop_mode": None if desktop is None else str(desktop),
        "gamma": {output: {colour: None if v is None else round(v, 6)
                           for colour, v in values.items()}
                  for output, values in document["gamma"].items()},
        "errors": errors,
    }
