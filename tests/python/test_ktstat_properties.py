"""Properties of ktstat's command line (Debian's python3-hypothesis): any
argument vector either is read into values within their bounds or is
refused as a usage error (exit status 2, one line saying why, no
traceback), and a value written as ktstat reads it is read back the same.

ktstat runs in this process (cli.main) against the test's machine; where a
command would start its work (the exporter's server, the panel's server, a
plot, the pause of --watch) a stand-in keeps what the command line handed to
it, so each example is quick and the values that reach the work can be
checked."""
import io
import math
import os
import re
from contextlib import redirect_stderr, redirect_stdout
from types import SimpleNamespace

import pytest
from hypothesis import HealthCheck, example, given, settings, strategies as st

import kt.exporter
import kt.panel.app
import kt.panel.cli
from kt import ktstat as cli
from kt import plots

# The test's machine stays for all examples of a test: a command line that
# changes the board changes it for the examples after it, which read the
# board afresh.
EXAMPLES = settings(max_examples=60, deadline=None,
                    suppress_health_check=[HealthCheck.function_scoped_fixture,
                                           HealthCheck.too_slow])
FEW = settings(EXAMPLES, max_examples=30)

EXIT_CODES = {code for code, _ in cli.EXIT_STATUSES}
INT32 = (cli.INT_MIN, cli.INT_MAX)

# -- what a command line is made of ---------------------------------------

# Text as a program's arguments hold it: any character but NUL, and bytes
# that are no UTF-8 as the interpreter decodes them (surrogate escapes).
TEXT = st.text(st.characters(blacklist_categories=("Cs",), blacklist_characters="\x00"),
               max_size=12) | \
    st.binary(max_size=8).filter(lambda b: b"\0" not in b).map(os.fsdecode)

# Numbers as text, in and out of every range, and what only looks like one.
NUMBERS = st.one_of(
    st.integers().map(str),
    st.integers(min_value=-2**33, max_value=2**33).map(str),
    st.floats().map(repr),
    st.sampled_from(["nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1e400", "-0", "0",
                     "0x10", "1_000", " 7 ", "+3", "\N{ARABIC-INDIC DIGIT THREE}",
                     "\N{SUPERSCRIPT TWO}", "\N{FULLWIDTH DIGIT NINE}", "7.0", "", "1e-400",
                     "604800", "604800.0000001", "2147483647", "2147483648", "-2147483649"]),
    # Longer than the interpreter turns into a number from text.
    st.integers(min_value=4290, max_value=4310).map(lambda n: "1" * n),
)

PORTS = st.one_of(st.integers(min_value=-5, max_value=70000).map(str), NUMBERS)
HOSTS = st.one_of(st.ip_addresses(v=4).map(str), st.ip_addresses(v=6).map(lambda a: f"[{a}]"),
                  st.ip_addresses(v=6).map(str), st.sampled_from(["", "localhost", "[]", "[x]"]),
                  st.from_regex(r"\A[a-z][a-z0-9-]{0,8}(\.[a-z]{1,5}){0,2}\Z"), TEXT)
LISTEN = st.one_of(st.builds(lambda h, p: f"{h}:{p}", HOSTS, PORTS), TEXT)
MODES = st.builds(lambda w, h, r, x: f"{w}{x}{h}@{r}", NUMBERS, NUMBERS, NUMBERS,
                  st.sampled_from("xX")) | TEXT
SIZES = st.builds(lambda w, h: f"{w}x{h}", NUMBERS, NUMBERS) | TEXT
FORMATS = st.lists(st.sampled_from(["csv", "noheader", "nounits", "tsv", "", " csv"]),
                   max_size=4).map(",".join) | TEXT
FIELDS = st.lists(st.sampled_from(["board.chips", "timing.mode", "sync.genlock_mode",
                                   "board.nothing", "", " "]) | TEXT,
                  max_size=3).map(",".join)
FILES = st.builds(lambda name, ending: name + ending, TEXT,
                  st.sampled_from(["", ".png", ".PNG", ".jpg", ".svg", ".png.gz"]))

# What each option takes.
VALUES = {
    "--watch": NUMBERS, "-l": NUMBERS, "--count": NUMBERS, "--sensor-index": NUMBERS,
    "--query": FIELDS, "--format": FORMATS, "-i": st.sampled_from(["0", "1", "primary",
                                                                  "secondary"]) | TEXT,
    "--display": NUMBERS | TEXT, "--output": NUMBERS | st.sampled_from(["primary",
                                                                        "secondary"]),
    "--for": NUMBERS, "--interval": NUMBERS, "-o": FILES, "--out": FILES, "--size": SIZES,
    "--listen": LISTEN, "--host": TEXT, "--prometheus": TEXT | st.just("http://prometheus:9090"),
    "--sample-every": NUMBERS, "--panel-port": PORTS,
}
FLAGS = ["--json", "-L", "--list", "-q", "--report", "--read-only", "--open-reads"]
# Options no parser knows, and words no command names.
STRAYS = st.sampled_from(["--nothing", "-Z", "--", "-", "--watch=", "--json=1", "--jso",
                          "--sensor", "set", "plot", "gamma", "mode", "sensors", "export"])


def options(names):
    """Some of these options, each with a value (or none: a flag), in any order."""
    def pair(name):
        return st.just([name]) if name in FLAGS else VALUES[name].map(lambda v: [name, v])
    return st.lists(st.sampled_from(names).flatmap(pair), max_size=4).map(
        lambda pairs: [word for pair in pairs for word in pair])


STATUS = options(["--watch", "-l", "--count", "--sensor-index", "--query", "--format", "-i",
                  "--display"] + FLAGS[:5])
SETTING = st.sampled_from([word for word, *_ in cli.SETTINGS]).flatmap(
    lambda word: (NUMBERS | TEXT).map(lambda value: ["set", word, value]))
GAMMA = st.lists(NUMBERS, max_size=4).flatmap(
    lambda values: options(["--output"]).map(lambda o: ["set", "gamma", *values, *o]))
MODE = st.builds(lambda mode, o: ["set", "mode", mode, *o], MODES,
                 options(["--output", "--output"]))
PLOT = st.builds(lambda what, o: ["plot", what, *o], st.sampled_from(["gamma", "sensors"]),
                 options(["--output", "--for", "--interval", "-o", "--out", "--size"]))
EXPORT = options(["--listen", "--host"]).map(lambda o: ["export", *o])
SERVE = options(["--listen", "--sample-every", "--panel-port", "--prometheus", "--read-only",
                 "--open-reads"]).map(lambda o: ["serve", *o])


@st.composite
def command_lines(draw):
    """Status options, then perhaps a command, with a stray word or two
    among them now and then."""
    words = draw(STATUS) + draw(st.one_of(st.just([]), SETTING, GAMMA, MODE, PLOT, EXPORT,
                                          SERVE))
    for _ in range(draw(st.integers(min_value=0, max_value=2))):
        stray = draw(STRAYS | NUMBERS | TEXT)
        words.insert(draw(st.integers(min_value=0, max_value=len(words))), stray)
    return words


# Any words at all, from the options' names, their values and stray text.
WORDS = st.lists(st.sampled_from(sorted(VALUES) + FLAGS) | STRAYS | NUMBERS | TEXT,
                 max_size=7)


# -- running ktstat ------------------------------------------------------------

# The port the system gives a stand-in socket bound to port 0.
CHOSEN_PORT = 45678


@pytest.fixture
def ktstat(monkeypatch, tmp_path):
    """ktstat's main in this process, with stand-ins for the work commands
    start: returns run(words) -> (exit status, stdout, stderr, work)."""
    handed = {}

    def keep(name):
        def stand_in(*args, **kwargs):
            handed[name] = (args, kwargs)
        return stand_in

    def interrupt(seconds):
        handed["pause"] = ((seconds,), {})
        raise KeyboardInterrupt  # as Ctrl-C ends a --watch

    monkeypatch.setattr(cli, "time", SimpleNamespace(sleep=interrupt))
    monkeypatch.setattr(kt.exporter, "serve", keep("export"))
    monkeypatch.setattr(plots, "plot_gamma", keep("plot gamma"))
    monkeypatch.setattr(plots, "plot_sensors", keep("plot sensors"))
    # The panel: its options are checked; its application, socket and server
    # are not made.
    monkeypatch.setenv("XDG_CONFIG_HOME", str(tmp_path / "config"))
    monkeypatch.setattr(kt.panel.app, "create_app",
                        lambda opener, options: keep("panel")(options) or (None, None))
    # Bound to port 0, the socket has the port the system chose.
    listening = SimpleNamespace(getsockname=lambda: ("", handed["bind"][0][1] or CHOSEN_PORT))
    monkeypatch.setattr(kt.panel.cli, "_bind",
                        lambda *args: keep("bind")(*args) or listening)
    import uvicorn
    monkeypatch.setattr(uvicorn.Server, "run", lambda self, sockets=None: None)

    def run(words):
        handed.clear()
        # Standard output as under a UTF-8 locale; standard error as the
        # interpreter makes it, writing what it cannot encode as escapes.
        out = io.TextIOWrapper(io.BytesIO(), encoding="utf-8", errors="strict")
        err = io.TextIOWrapper(io.BytesIO(), encoding="utf-8", errors="backslashreplace")
        with redirect_stdout(out), redirect_stderr(err):
            code = cli.main(list(words))
        texts = []
        for stream in (out, err):
            stream.flush()
            texts.append(stream.buffer.getvalue().decode())
        return code, texts[0], texts[1], dict(handed)

    return run


def one_line_reason(stderr):
    """The stderr of a refusal: argparse's usage, then one line that says why."""
    lines = stderr.splitlines()
    assert stderr.endswith("\n") and lines[0].startswith("usage: ktstat"), stderr
    usage = 1
    while usage < len(lines) and lines[usage].startswith(" "):
        usage += 1  # the usage, wrapped
    assert len(lines) == usage + 1, stderr
    assert re.match(r"ktstat[a-z -]*: ", lines[-1]), stderr
    return lines[-1]


def socket_takes(host):
    """Whether the socket module takes `host` as an address to look up
    (non-ASCII text goes to the resolver as IDNA writes it)."""
    try:
        return host.isascii() or bool(host.encode("idna"))
    except UnicodeError:
        return False


def is_port(text):
    """Whether `text` is a port as ASCII digits write it, 0 to 65535."""
    return bool(re.fullmatch("0*[0-9]{1,5}", text)) and int(text) <= 65535


def listen_parts(text):
    """(host, port) of an ADDR:PORT the exporter takes, else None."""
    host, colon, port = text.rpartition(":")
    if not (colon and is_port(port)):
        return None
    if host.startswith("[") and host.endswith("]"):
        import ipaddress
        try:
            return str(ipaddress.IPv6Address(host[1:-1])), int(port)
        except ValueError:
            return None
    if any(c in host for c in "[]:") or not socket_takes(host):
        return None
    return host or "0.0.0.0", int(port)


def within_bounds(work):
    """What a command line that was not refused handed to the work it started."""
    if "export" in work:
        (host, port, _, sensor_index, name), _ = work["export"]
        assert 0 <= port <= 65535 and host and socket_takes(host)
        assert host.strip("[]") == host or ":" not in host  # an IPv6 address, unbracketed
        assert INT32[0] <= sensor_index <= INT32[1]
        assert name is None or isinstance(name, str)
    if "bind" in work:
        (host, port, _), _ = work["bind"]
        assert 0 <= port <= 65535 and host and socket_takes(host)
    if "panel" in work:
        (options,), _ = work["panel"]
        assert 0.1 <= options.sample_interval <= 60
        assert 1 <= options.panel_port <= 65535
        assert options.prometheus is None or options.prometheus.startswith(("http://",
                                                                            "https://"))
    for what in ("plot gamma", "plot sensors"):
        if what in work:
            args, _ = work[what]
            out, (width, height) = args[-2:] if what == "plot gamma" else args[3:5]
            assert os.path.splitext(out)[1].lower() in ("", ".png")
            assert 1 <= width <= 20000 and 1 <= height <= 20000
            if what == "plot sensors":
                seconds, interval = args[1:3]
                for value in (seconds, interval):
                    assert math.isfinite(value) and 0 < value <= cli.MAX_SECONDS
                assert seconds / interval <= cli.MOST_SAMPLES
    if "pause" in work:
        (seconds,), _ = work["pause"]
        assert math.isfinite(seconds) and 0 < seconds <= cli.MAX_SECONDS


def checked(ktstat, words):
    """Runs ktstat on `words` and checks what any command line must give."""
    code, out, err, work = ktstat(words)
    assert code in EXIT_CODES and code != cli.EXIT_INTERRUPTED, (code, err)
    assert "Traceback" not in err
    if code == cli.EXIT_USAGE:
        one_line_reason(err)
        assert out == "" and not work
    elif code == cli.EXIT_FAILED:
        assert re.fullmatch(r"ktstat[a-z ]*: [^\n]*\n", err), err
    else:
        within_bounds(work)
    return code, out, err, work


@EXAMPLES
@given(words=command_lines())
@example(words=["export", "--listen", "127.0.0.1:" + "1" * 4301])
def test_a_command_line_is_read_within_bounds_or_refused(ktstat, words):
    checked(ktstat, words)


@EXAMPLES
@given(words=WORDS)
@example(words=["--count", "\n\x1e"])
@example(words=["--nothing\n"])
@example(words=["serve", "--panel-port", "0"])
@example(words=["serve", "--listen", "0.0.0.0:0"])
def test_any_words_are_read_within_bounds_or_refused(ktstat, words):
    checked(ktstat, words)


# -- values written back and read again ----------------------------------------

@FEW
@given(seconds=st.floats() | st.sampled_from([float(cli.MAX_SECONDS), 5e-324]))
def test_a_duration_is_taken_as_written_iff_it_is_positive_and_at_most_a_week(ktstat, seconds):
    inside = 0 < seconds <= cli.MAX_SECONDS  # false for NaN
    # Given as --watch=SECONDS: argparse takes a separate word such as -1e+16
    # for an option, and refuses it before ktstat sees it.
    code, _, err, work = checked(ktstat, ["--query", "board.chips", f"--watch={seconds!r}"])
    assert code == (0 if inside else cli.EXIT_USAGE)
    if inside:
        assert work["pause"][0] == (seconds,)
    else:
        assert "is not a positive number of seconds" in err
    code, _, _, work = checked(ktstat, ["plot", "sensors", f"--for={seconds!r}",
                                        f"--interval={seconds!r}"])
    assert code == (0 if inside else cli.EXIT_USAGE)
    if inside:
        assert work["plot sensors"][0][1:3] == (seconds, seconds)


@FEW
@given(number=st.integers() | st.sampled_from([*INT32, INT32[0] - 1, INT32[1] + 1, 0, 1]))
def test_a_whole_number_option_is_taken_as_written_iff_in_its_range(ktstat, number):
    code, _, _, work = checked(ktstat, [f"--sensor-index={number}", "export"])
    assert code == (0 if INT32[0] <= number <= INT32[1] else cli.EXIT_USAGE)
    if code == 0:
        assert work["export"][0][3] == number
    code, _, _, work = checked(ktstat, ["--json", "--watch", "1", f"--count={number}"])
    assert code == (0 if 1 <= number <= INT32[1] else cli.EXIT_USAGE)
    code, _, _, work = checked(ktstat, ["set", "mode", "1280x1024@60", f"--output={number}"])
    # Taken, the output goes to the library, which refuses the outputs it has not.
    assert (code != cli.EXIT_USAGE) == (INT32[0] <= number <= INT32[1])


def whole_or_not():
    """(text, the number it writes or None): whole numbers in ways a person
    writes them, and text that is no whole number."""
    numbers = st.integers() | st.integers(min_value=-1, max_value=4000)
    written = numbers.flatmap(lambda n: st.sampled_from(
        [(str(n), n), (f"+{n}" if n >= 0 else str(n), n), (f"{n:05d}", n)]))
    other = st.sampled_from(["", "x", "60.0", "6e1", "nan", "inf", "0x3c", "1 2", "@", "1x2"]) \
        | st.floats(allow_nan=False).filter(lambda f: not f.is_integer()).map(repr)
    return written | other.map(lambda text: (text, None))


@FEW
@given(width=whole_or_not(), height=whole_or_not(), refresh=whole_or_not(),
       x=st.sampled_from("xX"))
@example(width=("1280", 1280), height=("1024", 1024), refresh=("60", 60), x="x")
@example(width=("2147483648", 2**31), height=("1", 1), refresh=("1", 1), x="x")
def test_a_mode_is_taken_iff_its_parts_are_whole_numbers_in_range(
        ktstat, width, height, refresh, x):
    text = f"{width[0]}{x}{height[0]}@{refresh[0]}"
    numbers = (width[1], height[1], refresh[1])
    taken = all(n is not None and INT32[0] <= n <= INT32[1] for n in numbers)
    # After --: argparse takes a word such as -1x0@0 for an option.
    code, out, err, _ = checked(ktstat, ["set", "mode", "--", text])
    # Taken, the mode goes to the library, which makes it or refuses it.
    assert (code != cli.EXIT_USAGE) == taken, err
    if code == 0:  # the board's mode now, read back
        assert out.endswith(f" -> {numbers[0]}x{numbers[1]}@{numbers[2]}\n")


@FEW
@given(width=whole_or_not(), height=whole_or_not())
def test_a_size_is_taken_iff_both_sides_are_1_to_20000_pixels(ktstat, width, height):
    sides = (width[1], height[1])
    taken = all(n is not None and 1 <= n <= 20000 for n in sides)
    code, _, _, work = checked(ktstat, ["plot", "gamma", "--size", f"{width[0]}x{height[0]}"])
    assert code == (0 if taken else cli.EXIT_USAGE)
    if taken:
        assert work["plot gamma"][0][-1] == sides


@FEW
@given(host=HOSTS, port=PORTS)
@example(host="127.0.0.1", port="\N{ARABIC-INDIC DIGIT THREE}")
@example(host="", port="1" * 4301)
@example(host=os.fsdecode(b"\xff"), port="9477")
@example(host="a\N{LINE SEPARATOR}b", port="9477")
def test_the_exporter_listens_where_listen_says_or_refuses_it(ktstat, host, port):
    text = f"{host}:{port}"
    expected = listen_parts(text)
    code, _, err, work = checked(ktstat, ["export", "--listen", text])
    if expected is None:
        assert code == cli.EXIT_USAGE
    else:
        assert code == 0, err
        assert work["export"][0][:2] == expected


@FEW
@given(host=HOSTS, port=PORTS)
@example(host="127.0.0.1", port="\N{ARABIC-INDIC DIGIT THREE}")
@example(host="127.0.0.1", port="\N{SUPERSCRIPT TWO}")
@example(host="[]", port="9478")
@example(host=os.fsdecode(b"\xff"), port="9478")
def test_the_panel_listens_where_listen_says_or_refuses_it(ktstat, host, port):
    text = f"{host}:{port}"
    code, _, err, work = checked(ktstat, ["serve", "--listen", text])
    bare = host.strip("[]")
    if not is_port(port) or not bare or not socket_takes(bare):
        assert code == cli.EXIT_USAGE
        assert "ktstat: --listen" in err
    else:
        assert code == 0, err
        assert work["bind"][0][:2] == (bare, int(port))
        # The wall's links name the panel's own port: the one it was bound to.
        assert work["panel"][0][0].panel_port == (int(port) or CHOSEN_PORT)
