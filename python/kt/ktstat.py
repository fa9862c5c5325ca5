"""ktstat: the state of the machine's board at a glance, as text, JSON or CSV;
common changes with `set`; PNG plots with `plot`; a Prometheus exporter with
`export`; the control panel in the browser with `serve` (package kt.panel).
Exit statuses: see EXIT_STATUSES.
"""
from __future__ import annotations

import os
import sys
import time
from types import SimpleNamespace

from . import board as _board
from .enums import (AnisotropyType, ChanlockMode, GenlockMethod, GenlockMode, MultiMSAA,
                    SpatialTiling, Supertiling, SyncMode, TexturePreference, VideoOut, _Named)
from .errors import CleanupNotRun, KtError, ZantError
from .status import collect, finite, flatten, render

# What a one-shot status does not use loads where it is used: argparse, csv,
# json, the records, matplotlib, the exporter; `typing` is for the type
# checker only.
TYPE_CHECKING = False
if TYPE_CHECKING:
    import argparse
    from typing import Any, Callable, Iterator, NoReturn, Sequence

    from .board import Board

    Setting = tuple[str, str, str, Callable[[str], Any]]
    Options = argparse.Namespace | SimpleNamespace


# The exit statuses, as --help lists them.
EXIT_OK, EXIT_FAILED, EXIT_USAGE, EXIT_PARTIAL, EXIT_INTERRUPTED = 0, 1, 2, 3, 130
EXIT_STATUSES: list[tuple[int, str]] = [
    (EXIT_OK, "done"),
    (EXIT_FAILED, "no board, the library refused a change, or the system refused (a file, "
     "a port): the reason is printed"),
    (EXIT_USAGE, "a usage error"),
    (EXIT_PARTIAL, "the change was made but what follows it was not: the genlock mode is "
     "set, the cleanup program did not run"),
    (EXIT_INTERRUPTED, "interrupted (Ctrl-C), except --watch, export and serve, which run "
     "until interrupted and then exit 0"),
]

# The longest a duration may be: a week, in seconds.
MAX_SECONDS = 7 * 24 * 3600

# The Debian packages of the modules that plot and export load.
PACKAGES = {"matplotlib": "python3-matplotlib", "prometheus_client": "python3-prometheus-client",
            "fastapi": "python3-fastapi", "starlette": "python3-fastapi",
            "pydantic": "python3-pydantic", "uvicorn": "python3-uvicorn",
            "jinja2": "python3-jinja2"}


class UsageError(Exception):
    """A command line that names something that does not exist."""


# The range of the library's integer arguments.
INT_MIN, INT_MAX = -2**31, 2**31 - 1


def _whole(text: str) -> int:
    try:
        return int(text)
    except ValueError:
        raise ValueError(f"'{text}' is not a whole number") from None


def _int32(text: str) -> int:
    """An integer the library can take; ValueError naming the range otherwise."""
    value = _whole(text)
    if not INT_MIN <= value <= INT_MAX:
        raise ValueError(f"{value} is out of range ({INT_MIN} to {INT_MAX})")
    return value


def _parsed(name: str, convert: Callable[[str], Any], text: str) -> Any:
    """`text` converted for `name`; UsageError naming it when it does not convert."""
    try:
        return convert(text)
    except ValueError as error:
        raise UsageError(f"{name}: {error}") from None


def _option(convert: Callable[[str], Any]) -> Callable[[str], Any]:
    """An argparse type: argparse prints the message, naming the option."""

    def check(text: str) -> Any:
        import argparse
        try:
            return convert(text)
        except ValueError as error:
            raise argparse.ArgumentTypeError(str(error)) from None

    check.__name__ = convert.__name__
    return check


# The most samples a sensor plot records (and holds in memory).
MOST_SAMPLES = 100_000


def _positive_seconds(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        value = 0.0
    if not 0 < value <= MAX_SECONDS:
        raise ValueError(f"'{text}' is not a positive number of seconds "
                         f"(more than 0, at most {MAX_SECONDS}, a week)")
    return value


def _positive_count(text: str) -> int:
    value = _whole(text)
    if not 1 <= value <= INT_MAX:
        raise ValueError(f"'{text}' is not a count of at least 1")
    return value


def _png_name(text: str) -> str:
    """A file name for a PNG image: one that ends in .png, or in no ending at all."""
    ending = os.path.splitext(text)[1]
    if ending.lower() not in ("", ".png"):
        raise ValueError(f"'{text}' is not a PNG file's name (the plot is a PNG image: "
                         "name it .png)")
    return text


def _size(text: str) -> tuple[int, int]:
    """A plot's size in pixels, from "800x600"."""
    width, x, height = text.lower().partition("x")
    try:
        size = (int(width), int(height))
    except ValueError:
        size = (0, 0) if x else (-1, -1)
    if not (x and 1 <= size[0] <= 20000 and 1 <= size[1] <= 20000):
        raise ValueError(f"'{text}' is not a size such as 800x600 (1 to 20000 pixels a side)")
    return size


# -- status ------------------------------------------------------------------

def _samples(args: Options, board: Board) -> Iterator[dict[str, Any]]:
    """Status documents: one, or one per --watch period until --count runs out."""
    taken = 0
    while True:
        document = collect(board, args.sensor_index)
        if args.display is not None:
            output, mode = _display(args, board)
            document["display"] = {"index": int(output), "output": output.label,
                                   "desktop_mode": mode}
        yield document
        taken += 1
        if args.watch is None or (args.count is not None and taken >= args.count):
            return
        time.sleep(args.watch)


def _query_fields(text: str) -> list[str]:
    return [field.strip() for field in text.split(",") if field.strip()]


def _display(args: Options, board: Board) -> tuple[Any, str]:
    """The display --display names, and its desktop mode; UsageError when
    the board drives no such display."""
    from . import displays
    chosen: tuple[Any, str] = _parsed("--display", lambda name: displays.select(board, name),
                                      args.display)
    return chosen


def cmd_list(args: Options, board: Board) -> int:
    from . import displays
    for line in displays.listing(board):
        print(line)
    return EXIT_OK


def cmd_report(args: Options, board: Board) -> int:
    from .status import report
    document = next(_samples(args, board))
    print(report(finite(document)))
    return EXIT_OK


def cmd_status(args: Options, board: Board) -> int:
    try:
        return _status(args, board)
    except BrokenPipeError:
        raise
    except OSError as error:  # standard output is full or gone
        _quiet_stdout()
        raise KtError(f"cannot write the status: {_os_reason(error)}") from None


def _status(args: Options, board: Board) -> int:
    fields = _query_fields(args.query) if args.query else None
    if fields:
        import csv

        from .status import unit
        writer = csv.writer(sys.stdout, lineterminator="\n")
    for number, document in enumerate(_samples(args, board)):
        if fields:
            values = dict(flatten(document))
            unknown = [f for f in fields if f not in values]
            if unknown:
                raise UsageError(f"unknown field {', '.join(unknown)}; fields: "
                                 + ", ".join(values))
            words = args.format or ("csv",)
            units = {f: "" if "nounits" in words else unit(f) for f in fields}
            if number == 0 and "noheader" not in words:
                writer.writerow([f"{f} [{units[f]}]" if units[f] else f for f in fields])
            values = finite(values)  # NaN and infinities empty, as in JSON
            writer.writerow(["" if values[f] is None else f"{values[f]} {units[f]}".rstrip()
                             for f in fields])
        elif args.json:
            import json
            print(json.dumps(finite(document), ensure_ascii=False, allow_nan=False,
                             indent=None if args.watch is not None else 2))
        else:
            if args.watch is not None and sys.stdout.isatty():
                sys.stdout.write("\033[H\033[2J")  # redraw in place
            elif number > 0:
                print()
            if args.watch is not None:
                print(f"{document['time']}  (every {args.watch:g} s)")
            print(render(document))
        sys.stdout.flush()
    return 0


# -- set ---------------------------------------------------------------------

# Board values that one word sets: the word, the Board attribute, its text
# before the arrow, and how the argument converts.
SETTINGS: list[Setting] = [
    ("genlock", "genlock_mode", "genlock mode", GenlockMode.from_label),
    ("genlock-method", "genlock_method", "genlock method", GenlockMethod.from_label),
    ("chanlock", "chanlock_mode", "channel lock mode", ChanlockMode.from_label),
    ("sync", "sync_mode", "sync mode", SyncMode.from_label),
    ("swap-interval", "swap_interval", "swap interval", _int32),
    ("swap-timeout", "swap_timeout", "swap timeout", _int32),
    ("spatial-tiling", "spatial_tiling", "spatial tiling", SpatialTiling.from_label),
    ("supertiling", "supertiling", "supertiling", Supertiling.from_label),
    ("multi-msaa", "multi_msaa", "multi-chip antialiasing", MultiMSAA.from_label),
    ("max-anisotropy", "max_anisotropy", "max anisotropy", _int32),
    ("anisotropy-type", "anisotropy_type", "anisotropy type", AnisotropyType.from_label),
    ("texture-preference", "texture_preference", "texture preference",
     TexturePreference.from_label),
]


def _text(value: Any) -> str:
    if isinstance(value, _Named):
        return value.label
    return str(value)


def _change(name: str, read: Callable[[], Any], write: Callable[[], None],
            as_json: bool = False) -> int:
    """Writes, then prints "name: before -> after"; on failure the library's reason.

    A change made whose new value cannot be read back is still made: it shows
    as "(unreadable: reason)" and counts as done. A change made with what
    follows it left undone (a genlock change whose cleanup program did not
    run) shows why in parentheses and exits with EXIT_PARTIAL.
    """
    try:
        before = read()
    except ZantError:
        before = "n/a"
    undone = None
    try:
        write()
    except CleanupNotRun as error:
        undone = f"the cleanup program did not run: {error.reason}"
    except ZantError as error:
        print(f"ktstat: cannot set {name}: {error}", file=sys.stderr)
        return EXIT_FAILED
    try:
        after = _text(read())
    except ZantError as error:
        after = f"(unreadable: {error})"
    if as_json:
        import json
        print(json.dumps({"setting": name, "before": _text(before), "after": after,
                          "done": True, "undone": undone}, ensure_ascii=False))
    else:
        print(f"{name}: {_text(before)} -> {after}" + (f" ({undone})" if undone else ""))
    return EXIT_OK if undone is None else EXIT_PARTIAL


def _output(args: Options, board: Board) -> Any:
    """The output a gamma command works on: --output, else the display of
    --display, else the primary."""
    if args.output is None and args.display is not None:
        return _display(args, board)[0]
    return _parsed("--output", VideoOut.from_label, args.output or "primary")


def cmd_set(args: Options, board: Board) -> int:
    if args.what == "gamma":
        output = _output(args, board)
        values = [_parsed("gamma", float, v) for v in args.values]
        if len(values) not in (1, 3):
            raise UsageError("gamma takes one value or three (red green blue)")
        return _change(f"{output.label} gamma", lambda: board.gamma(output),
                       lambda: board.set_gamma(output, *values), args.json)
    if args.what == "mode":
        from .records import SystemVideoMode
        mode = _parsed("mode", SystemVideoMode.parse, args.mode)
        for number in (mode.width, mode.height, mode.refresh):
            _parsed("mode", _int32, str(number))
        index = args.output
        if index is None:
            index = int(_display(args, board)[0]) if args.display is not None else 0
        return _change(f"desktop mode of output {index}", lambda: board.desktop_mode(index),
                       lambda: board.set_desktop_mode(index, mode), args.json)
    word, attribute, name, convert = next(s for s in SETTINGS if s[0] == args.what)
    value = _parsed(word, convert, args.value)
    return _change(name, lambda: getattr(board, attribute),
                   lambda: setattr(board, attribute, value), args.json)


# -- plot and export (matplotlib and prometheus_client load only here) -------

def _samples_wanted(seconds: float, interval: float) -> None:
    """UsageError when recording for `seconds` every `interval` takes too many samples."""
    if seconds / interval > MOST_SAMPLES:
        raise UsageError(f"--for {seconds:g} at --interval {interval:g} takes "
                         f"{seconds / interval:.0f} samples; at most {MOST_SAMPLES}")


def cmd_plot(args: Options, board: Board) -> int:
    from . import plots
    size = _parsed("--size", _size, args.size)
    if args.what == "gamma":
        plots.plot_gamma(board, _output(args, board), args.out, size)
    else:
        _samples_wanted(args.seconds, args.interval)
        plots.plot_sensors(board, args.seconds, args.interval, args.out, size,
                           args.sensor_index)
    print(f"wrote {args.out}")
    return 0


def port_number(text: str) -> int | None:
    """The port that ASCII digits write, 0 to 65535; None for any other text.
    The digits are counted before they are converted: int() refuses more
    than a few thousand of them with an error of its own."""
    digits = text.lstrip("0")
    if not (text.isascii() and text.isdigit() and len(digits) <= 5):
        return None
    port = int(digits or "0")
    return port if port <= 65535 else None


def is_host_name(text: str) -> bool:
    """Whether the socket module takes `text` as a host to look up: ASCII as
    it is; other text once IDNA writes it in ASCII (the socket module raises
    TypeError for text that IDNA cannot write, a byte that was no UTF-8 or a
    line separator)."""
    if text.isascii():
        return True
    try:
        text.encode("idna")
    except UnicodeError:
        return False
    return True


def _listen_address(text: str) -> tuple[str, int]:
    """--listen's ADDR:PORT as (host, port). ADDR is a name, an IPv4 address,
    an IPv6 address in brackets ([::1]:9477), or empty for every IPv4 address."""
    host, colon, digits = text.rpartition(":")
    port = port_number(digits)
    if not colon or port is None:
        raise UsageError(f"--listen wants ADDR:PORT with a port of 0 to 65535, not '{text}'")
    if host.startswith("[") and host.endswith("]"):
        import ipaddress
        host = host[1:-1]
        try:
            ipaddress.IPv6Address(host)
        except ValueError:
            raise UsageError(f"--listen: '{host}' is not an IPv6 address") from None
    elif any(c in host for c in "[]:"):
        raise UsageError(f"--listen: '{text}' is not ADDR:PORT (an IPv6 address goes in "
                         "brackets, as [::1]:9477)")
    elif not is_host_name(host):
        raise UsageError(f"--listen: '{host}' is not a host name")
    return host or "0.0.0.0", port


def cmd_export(args: Options, board_opener: Callable[[], Board]) -> int:
    host, port = _listen_address(args.listen)
    from . import exporter
    try:
        exporter.serve(host, port, board_opener, args.sensor_index, args.host)
    except OSError as error:  # the address is taken, unknown or not ours
        raise KtError(f"cannot serve on {args.listen}: {_os_reason(error)}") from None
    return 0


# -- the command line ----------------------------------------------------------

COMMANDS = ("set", "plot", "export", "serve")

# The status options' values when not given. The plainest command lines,
# `ktstat` and `ktstat --json`, take them as they are without a parser:
# argparse, with gettext and locale, costs about as much to load as the rest
# of a one-shot status.
STATUS_DEFAULTS: dict[str, Any] = {"json": False, "watch": None, "count": None, "query": None,
                                   "format": None, "display": None, "sensor_index": 0,
                                   "command": None, "list": False, "report": False}

# What --format takes: csv, then any of these words, as in csv,noheader,nounits.
FORMAT_WORDS = ("noheader", "nounits")
PLAIN: list[list[str]] = [[], ["--json"]]


def _plain(words: list[str]) -> SimpleNamespace | None:
    """The options of a plain command line (see PLAIN), else None."""
    if words not in PLAIN:
        return None
    return SimpleNamespace(**{**STATUS_DEFAULTS, "json": "--json" in words})


def _columns() -> int:
    """The terminal's width, found as shutil.get_terminal_size() finds it:
    $COLUMNS, else the terminal of standard output, else 80."""
    try:
        columns = int(os.environ["COLUMNS"])
    except (KeyError, ValueError):
        columns = 0
    if columns <= 0:
        try:
            columns = os.get_terminal_size(sys.__stdout__.fileno()).columns
        except (AttributeError, ValueError, OSError):
            columns = 0
    return columns if columns > 0 else 80


def _formatter(prog: str) -> argparse.HelpFormatter:
    """argparse's own help layout, given the width: left to find it, argparse
    loads `shutil` (and the compression modules with it) for the first
    argument a parser gets. The closing text (fields, exit statuses) keeps
    its own lines."""
    import argparse
    return argparse.RawDescriptionHelpFormatter(prog, width=_columns() - 2)


def _format(text: str) -> tuple[str, ...]:
    """The words of --format: "csv" first, then any of FORMAT_WORDS."""
    words = tuple(word.strip() for word in text.split(","))
    if words[0] != "csv" or any(word not in FORMAT_WORDS for word in words[1:]):
        raise ValueError(f"'{text}' is not csv followed by any of ,{' ,'.join(FORMAT_WORDS)}")
    return words


def _epilog() -> str:
    """The closing text of --help: the fields of --query and the exit statuses."""
    import textwrap
    from .status import fields
    width = max(_columns() - 2, 40)
    lines = ["query fields (--query), as in the JSON document:"]
    lines += textwrap.wrap(", ".join(fields()), width=width, initial_indent="  ",
                           subsequent_indent="  ")
    lines.append("\nexit status:")
    for code, meaning in EXIT_STATUSES:
        lines += textwrap.wrap(meaning, width=width, initial_indent=f"  {code:<5}",
                               subsequent_indent=" " * 7)
    return "\n".join(lines)


def _version() -> str:
    from . import __version__
    return f"ktstat {__version__}"


def _parser(commands: bool = True) -> argparse.ArgumentParser:
    """The command line; without `commands` only the status options, which
    is all a one-shot status needs and quicker to build."""
    import argparse

    class Parser(argparse.ArgumentParser):
        """argparse's parser, telling a refusal in one line (its sub-commands'
        parsers are of the same class)."""

        def error(self, message: str) -> NoReturn:
            super().error(_one_line(message))

    parser = Parser(
        prog="ktstat", description="Show and change the state of the machine's board.",
        formatter_class=_formatter, epilog=_epilog() if commands else None)
    parser.set_defaults(**STATUS_DEFAULTS)
    parser.add_argument("--version", action="version", version=_version())
    parser.add_argument("-L", "--list", action="store_true",
                        help="list the displays the board drives")
    parser.add_argument("-q", "--report", action="store_true",
                        help="the full report: every value, one per line, with its unit")
    parser.add_argument("--json", action="store_true",
                        help="one JSON document (with set: the change as JSON)")
    parser.add_argument("-l", "--watch", type=_option(_positive_seconds), metavar="SECONDS",
                        help=f"sample again every SECONDS, more than 0 and at most "
                        f"{MAX_SECONDS} (one JSON line per sample with --json)")
    parser.add_argument("--count", type=_option(_positive_count), metavar="N",
                        help="stop --watch after N samples (at least 1)")
    parser.add_argument("--query", metavar="FIELD,...",
                        help="only these fields, as CSV (dotted names, listed below)")
    parser.add_argument("--format", type=_option(_format), metavar="csv[,noheader][,nounits]",
                        help="format of --query: csv (the default) has a header line and "
                        "units; noheader leaves out the header, nounits the units")
    parser.add_argument("-i", "--display", metavar="DISPLAY",
                        help="the display to show and to change (set gamma, set mode, plot "
                        "gamma): its number or its output's name, as --list shows them")
    parser.add_argument("--sensor-index", type=_option(_int32), metavar="N",
                        help="sensor set index passed to the driver (default 0)")
    if not commands:
        return parser
    command = parser.add_subparsers(dest="command", metavar="COMMAND")

    set_parser = command.add_parser("set", help="change a board value")
    what = set_parser.add_subparsers(dest="what", metavar="WHAT", required=True)
    for word, attribute, name, convert in SETTINGS:
        one = what.add_parser(word, help=f"set the {name}")
        choices = getattr(convert, "__self__", None)
        one.add_argument("value", metavar="VALUE", help=" | ".join(
            m.label for m in choices) if choices else "a number")
    gamma = what.add_parser("gamma", help="load gamma ramps: one value, or red green blue")
    gamma.add_argument("values", nargs="+", metavar="VALUE")
    gamma.add_argument("--output", help="primary | secondary (default: the display of "
                       "--display, else primary)")
    mode = what.add_parser("mode", help="change the desktop mode, as 1280x1024@60")
    mode.add_argument("mode")
    mode.add_argument("--output", type=_option(_int32),
                      help="display output (default: the display of --display, else 0)")

    plot = command.add_parser("plot", help="write a PNG plot")
    plots = plot.add_subparsers(dest="what", metavar="WHAT", required=True)
    plot_gamma = plots.add_parser("gamma", help="the three loaded ramps against the identity")
    plot_gamma.add_argument("--output", help="primary | secondary (default: the display of "
                            "--display, else primary)")
    plot_sensors = plots.add_parser("sensors", help="record temperatures and fans over time")
    plot_sensors.add_argument("--for", dest="seconds", type=_option(_positive_seconds),
                              default=60.0, metavar="SECONDS",
                              help="how long to record (default 60)")
    plot_sensors.add_argument("--interval", type=_option(_positive_seconds), default=1.0,
                              metavar="SECONDS", help="time between samples (default 1)")
    for one in (plot_gamma, plot_sensors):
        one.add_argument("-o", "--out", metavar="FILE", type=_option(_png_name),
                         default=f"{one.prog.split()[-1]}.png",
                         help="the PNG file to write (its name ends in .png, or has no ending)")
        one.add_argument("--size", default="800x600", metavar="WxH", help="in pixels")

    export = command.add_parser("export", help="serve Prometheus metrics")
    export.add_argument("--listen", default="0.0.0.0:9477", metavar="ADDR:PORT",
                        help="where to serve /metrics (default 0.0.0.0:9477)")
    export.add_argument("--host", metavar="NAME",
                        help="the host label of every series (default: the machine's name)")

    from .panel.cli import add_parser as add_serve_parser  # the panel's own options
    add_serve_parser(command)
    return parser


def _options(words: list[str]) -> tuple[Options, argparse.ArgumentParser | None]:
    """The options of a command line, and the parser that read them (none for
    a plain command line)."""
    plain = _plain(words)
    if plain is not None:
        return plain, None
    full = any(word in COMMANDS or word in ("-h", "--help") for word in words)
    parser = _parser(commands=full)
    args, rest = parser.parse_known_args(words)
    if rest:  # let the whole command line say what is wrong
        parser = _parser()
        args = parser.parse_args(words)
    return args, parser


# Options that mean nothing together: (the options given, why), the first
# that holds is told.
CONFLICTS: list[tuple[Callable[[Options], bool], str]] = [
    (lambda a: a.query is not None and not _query_fields(a.query),
     "--query needs at least one field"),
    (lambda a: a.count is not None and a.watch is None, "--count counts the samples of "
     "--watch: give --watch SECONDS too"),
    (lambda a: a.format is not None and a.query is None, "--format is the format of "
     "--query: give --query FIELD,... too"),
    (lambda a: a.json and a.query is not None, "--json and --query do not go together: "
     "--query prints CSV"),
    (lambda a: a.report and (a.json or a.query is not None or a.watch is not None),
     "--report is one full report: it goes with none of --json, --query, --watch"),
    (lambda a: a.list and (a.json or a.query is not None or a.watch is not None or a.report),
     "--list lists the displays: it goes with none of --json, --query, --watch, --report"),
    (lambda a: a.command is not None and (a.list or a.report or a.query is not None
                                          or a.watch is not None),
     "--list, --report, --query and --watch are for the status, not for a command"),
]


def _check(args: Options) -> None:
    """UsageError when options given together mean nothing."""
    for conflict, why in CONFLICTS:
        if conflict(args):
            raise UsageError(why)


def main(argv: Sequence[str] | None = None) -> int:
    try:
        args, parser = _options(sys.argv[1:] if argv is None else list(argv))
    except SystemExit as done:  # argparse wrote the help, or refused the command line
        return _flushed("the help", done.code if isinstance(done.code, int) else 2)
    except OSError as error:
        return _unwritten("the help", error)
    return _flushed("the output", _run(args, parser))


def _flushed(what: str, code: int) -> int:
    """`code`, once standard output took what is still buffered: a failure
    is told now, in one line, and not as a traceback at exit."""
    try:
        if sys.stdout is not None:
            sys.stdout.flush()
    except OSError as error:
        return _unwritten(what, error)
    return code


def _unwritten(what: str, error: OSError) -> int:
    """1, telling why standard output refused `what`; 0 when its reader left."""
    _quiet_stdout()
    if isinstance(error, BrokenPipeError):
        return 0
    print(f"ktstat: cannot write {what}: {_os_reason(error)}", file=sys.stderr)
    return 1


def _run(args: Options, parser: argparse.ArgumentParser | None) -> int:
    opener: Callable[[], Board] = _board.open
    try:
        _check(args)
        if args.command == "export":
            return cmd_export(args, opener)
        if args.command == "serve":
            from .panel.cli import run as serve
            return serve(args, opener)
        with opener() as board:
            if args.command == "set":
                return cmd_set(args, board)
            if args.command == "plot":
                return cmd_plot(args, board)
            if args.list:
                return cmd_list(args, board)
            if args.report:
                return cmd_report(args, board)
            return cmd_status(args, board)
    except UsageError as error:
        (parser or _parser(commands=False)).print_usage(sys.stderr)
        print(f"ktstat: {_one_line(str(error))}", file=sys.stderr)
        return EXIT_USAGE
    except KtError as error:
        print(f"ktstat: {_one_line(str(error))}", file=sys.stderr)
        return EXIT_FAILED
    except ImportError as error:
        name = (error.name or "").split(".")[0]
        if name not in PACKAGES:
            raise
        print(f"ktstat: {args.command} needs {name} (Debian package {PACKAGES[name]})",
              file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        # --watch, export and serve run until the user ends them; anything else was cut short.
        return 0 if args.watch is not None or args.command in ("export", "serve") else 130
    except BrokenPipeError:
        _quiet_stdout()
        return 0
    except UnicodeEncodeError as error:  # as PYTHONIOENCODING=ascii asks
        unshown = error.object[error.start:error.end]
        print(f"ktstat: cannot write {unshown!r} in the output's encoding ({error.encoding})",
              file=sys.stderr)
        return 1
    except OSError as error:  # a file the system refused
        print(f"ktstat: {_os_reason(error)}", file=sys.stderr)
        return 1


def _one_line(text: str) -> str:
    """A reason that quotes the command line, kept to one line: a line
    break, another control character or a byte that was no UTF-8 in the
    words given is written as its escape, as repr() writes it."""
    return "".join(c if c.isprintable() else repr(c)[1:-1] for c in text)


def _os_reason(error: OSError) -> str:
    """An OSError in words: "reason: file" when it names one."""
    reason = error.strerror or str(error)
    if error.filename is not None:
        return f"{error.filename}: {reason}"
    return reason


def _quiet_stdout() -> None:
    """Points standard output at /dev/null, so that the flush at exit does not
    fail a second time on what it still holds."""
    try:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        os.close(devnull)
    except (OSError, ValueError):
        pass
