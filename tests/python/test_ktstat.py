"""The status tool ktstat: summary, JSON (against the schema kept beside the
package), CSV queries, set sub-commands and their errors, and PNG plots."""
import json
import os
import re
import shutil
import signal
import subprocess
import sys

import _zant
import jsonschema
import pytest

import kt
from conftest import ktsim
from kt import ktstat as cli
from kt import plots

SCHEMA = json.load(open(os.path.join(os.path.dirname(kt.__file__), "ktstat.schema.json")))


def ktstat(*args, code=0):
    """Runs ktstat (the build's program) and returns its output."""
    done = subprocess.run([os.environ["KTSTAT"], *args], capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == code, done.stderr
    return done


def refuse_constant(name):
    raise AssertionError(f"{name} is not JSON")


def document(*args):
    answer = json.loads(ktstat("--json", *args).stdout, parse_constant=refuse_constant)
    jsonschema.validate(answer, SCHEMA, format_checker=jsonschema.FormatChecker())
    return answer


def test_summary_shows_the_board(ctx):
    timing = _zant.zantGetCurrentVideoTiming(ctx)[1]
    text = ktstat().stdout
    for expected in ("^Vantix 720q \\(device id 0x508, 256 MB\\)", "chips +4$",
                     "driver +6.14.10$", "genlock +master, method 1, vertical sync aligned$",
                     f"timing +{timing['hDisplay']}x{timing['vDisplay']}@{timing['vRefresh']} ",
                     "gamma primary +r 1.00 g 1.00 b 1.00$", "gamma secondary +r 1.00",
                     "temperatures +fpga [0-9.]+ °C, lm80 ", "fans +r0 [0-9]+ RPM, r1 "):
        assert re.search(expected, text, re.MULTILINE), expected
    assert len(text.splitlines()) <= 24  # one screen


def test_summary_says_what_the_adapter_cannot_answer(preset):
    preset("radeon-9800pro")
    text = ktstat().stdout
    assert re.search("^  genlock +n/a, method n/a$", text, re.MULTILINE)
    assert re.search("^  n/a: not supported .*zantGetGenlockMode", text, re.MULTILINE | re.DOTALL)


# Machines and what their JSON documents hold.
MACHINES = [
    ("720q", {"model": "Vantix 720q", "device_id": 0x508, "memory_mb": 256, "chips": 4}, 0),
    ("710d-64", {"model": "Vantix 710d", "device_id": 0x501, "memory_mb": 64, "chips": 2}, 0),
    ("radeon-9800pro", {"model": "other adapter", "memory_mb": None}, 2),
]


@pytest.mark.parametrize("machine, board, failing_code", MACHINES, ids=[m[0] for m in MACHINES])
def test_json_document(preset, machine, board, failing_code):
    preset(machine)
    answer = document()
    assert board.items() <= answer["board"].items()
    codes = {error["code"] for error in answer["errors"]}
    assert codes == ({failing_code} if failing_code else set())
    if failing_code:  # what the adapter cannot answer is null, not left out
        assert answer["sync"]["genlock_mode"] is None


def test_json_follows_changes():
    with kt.open() as board:
        board.sync_mode = kt.SyncMode.COMPOSITE
        board.set_gamma(kt.VideoOut.PRIMARY, 2.0)
    answer = document()
    assert answer["sync"]["sync_mode"] == "composite"
    assert answer["gamma"]["primary"] == {"red": 2.0, "green": 2.0, "blue": 2.0}


def test_schema_refuses_what_it_should():
    answer = document()
    answer["sync"]["genlock_mode"] = "sideways"
    with pytest.raises(jsonschema.ValidationError):
        jsonschema.validate(answer, SCHEMA)


def test_watch_prints_one_json_line_per_sample():
    lines = ktstat("--json", "--watch", "0.05", "--count", "3").stdout.splitlines()
    assert len(lines) == 3
    for line in lines:
        jsonschema.validate(json.loads(line), SCHEMA)


def test_watch_redraws_the_summary():
    text = ktstat("--watch", "0.05", "--count", "2").stdout
    assert text.count("Vantix 720q") == 2


# --query: (arguments, expected output or exit code 2).
QUERIES = [
    (["--query", "board.chips,board.model"], "board.chips,board.model\n4,Vantix 720q\n"),
    (["--query", "sync.genlock_mode", "--format", "csv,noheader"], "master\n"),
    (["--query", "board.chips", "--watch", "0.01", "--count", "2"], "board.chips\n4\n4\n"),
    (["--query", "board.nothing"], 2),
    (["--query", "timing.refresh_hz,sensors.fans_rpm.r0,timing.mode", "--sensor-index", "0"],
     re.compile(r"timing.refresh_hz \[Hz\],sensors.fans_rpm.r0 \[RPM\],timing.mode\n"
                r"60 Hz,\d+ RPM,1280x1024@60\n")),
    (["--query", "timing.refresh_hz,board.memory_mb", "--format", "csv,nounits"],
     "timing.refresh_hz,board.memory_mb\n60,256\n"),
    (["--query", "timing.pixel_clock_khz", "--format", "csv,nounits,noheader"], "108000\n"),
    (["--query", "board.chips", "-l", "0.01", "--count", "2"], "board.chips\n4\n4\n"),
]


@pytest.mark.parametrize("args, expected", QUERIES)
def test_query_csv(args, expected):
    if expected == 2:
        assert "unknown field board.nothing" in ktstat(*args, code=2).stderr
    elif isinstance(expected, re.Pattern):
        assert expected.fullmatch(ktstat(*args).stdout)
    else:
        assert ktstat(*args).stdout == expected


def test_query_of_values_the_adapter_cannot_read_is_empty(preset):
    preset("radeon-9800pro")
    assert ktstat("--query", "board.model,timing.mode,sensors.fans_rpm.r0").stdout == \
        "board.model,timing.mode,sensors.fans_rpm.r0 [RPM]\nother adapter,,\n"


def test_query_timing_and_sensors(ctx):
    timing = _zant.zantGetCurrentVideoTiming(ctx)[1]
    out = ktstat("--query", "timing.mode,timing.refresh_hz,sensors.fans_rpm.r0",
                 "--format", "csv,noheader,nounits").stdout.strip().split(",")
    assert out[:2] == [f"{timing['hDisplay']}x{timing['vDisplay']}@{timing['vRefresh']}",
                       str(timing["vRefresh"])]
    assert int(out[2]) > 0


# set: (arguments, what it prints, the board value afterwards).
CHANGES = [
    (["genlock", "slave"], "genlock mode: master -> slave",
     lambda b: b.genlock_mode == kt.GenlockMode.SLAVE),
    (["sync", "on-green"], "sync mode: separate -> on-green",
     lambda b: b.sync_mode == kt.SyncMode.ON_GREEN),
    (["chanlock", "master-rtk"], "channel lock mode: disable -> master-rtk",
     lambda b: b.chanlock_mode == kt.ChanlockMode.MASTER_RTK),
    (["swap-interval", "2"], "swap interval: 1 -> 2", lambda b: b.swap_interval == 2),
    (["gamma", "2.2"], "primary gamma: 1.00 1.00 1.00 -> 2.20 2.20 2.20",
     lambda b: b.gamma().red == pytest.approx(2.2)),
    (["gamma", "1", "2", "3", "--output", "secondary"], "secondary gamma: ",
     lambda b: b.gamma(kt.VideoOut.SECONDARY).blue == 3.0),
]


@pytest.mark.parametrize("args, printed, holds", CHANGES, ids=[" ".join(c[0]) for c in CHANGES])
def test_set(args, printed, holds):
    assert printed in ktstat("set", *args).stdout
    with kt.open() as board:
        assert holds(board)


def test_set_desktop_mode():
    with kt.open() as board:
        modes = board.desktop_modes()
        current = board.desktop_mode()
    other = next(m for m in modes if m != current)
    assert f"desktop mode of output 0: {current} -> {other}" in ktstat("set", "mode",
                                                                     str(other)).stdout


# set failures: (machine, arguments, exit code, text on standard error).
SET_ERRORS = [
    ("720q", ["gamma", "4.5"], 1, "zantSetGammaValues: invalid parameter"),
    ("710q-64", ["supertiling", "x2"], 1, "zantSetSupertilingMode: not supported"),
    ("radeon-9800pro", ["genlock", "master"], 1, "zantSetGenlockMode: not supported"),
    ("720q", ["genlock", "sideways"], 2, "'sideways' is not one of: slave, master"),
    ("720q", ["gamma", "1", "2"], 2, "one value or three"),
    ("720q", ["mode", "huge"], 2, "not a mode such as 1280x1024@60"),
    ("720q", ["mode", "123x45@6"], 1, "zantSetSystemCurrentVideoMode"),
    ("no-board", ["genlock", "master"], 1, "no board or stock adapter found"),
]


@pytest.mark.parametrize("machine, args, code, message", SET_ERRORS,
                         ids=[f"{e[0]} {' '.join(e[1])}" for e in SET_ERRORS])
def test_set_errors(preset, machine, args, code, message):
    preset(machine)
    done = ktstat("set", *args, code=code)
    assert message in done.stderr and done.stdout == ""


CLEANUP_NOT_RUN = ("the cleanup program did not run: the interactive desktop could not be "
                   "entered, or the program could not be started")


def test_set_reports_a_genlock_change_whose_cleanup_could_not_run():
    ktsim("fault", "on", "session=winsta0-denied")
    done = ktstat("set", "genlock", "slave", code=3)
    assert done.stdout == f"genlock mode: master -> slave ({CLEANUP_NOT_RUN})\n"
    assert done.stderr == ""
    answer = json.loads(ktstat("--json", "set", "genlock", "master", code=3).stdout)
    assert answer == {"setting": "genlock mode", "before": "slave", "after": "master",
                      "done": True, "undone": CLEANUP_NOT_RUN}
    with kt.open() as board:
        assert board.genlock_mode == kt.GenlockMode.MASTER
        with pytest.raises(kt.CleanupNotRun) as raised:
            board.genlock_mode = kt.GenlockMode.SLAVE_EXTERNAL
        assert board.genlock_mode == kt.GenlockMode.SLAVE_EXTERNAL
    assert raised.value.done and raised.value.code == _zant.ZANT_DEVICE_NOT_FOUND
    assert str(raised.value) == ("zantSetGenlockMode: genlock mode set, but the cleanup "
                                 "program did not run: the interactive desktop could not be "
                                 "entered, or the program could not be started")
    assert isinstance(raised.value, kt.DeviceNotFound)  # what callers caught before


def test_a_change_that_works_reports_itself_as_json():
    assert json.loads(ktstat("--json", "set", "sync", "composite").stdout) == {
        "setting": "sync mode", "before": "separate", "after": "composite", "done": True,
        "undone": None}


def test_no_board_is_an_error(preset):
    preset("no-board")
    assert "no board" in ktstat("--json", code=1).stderr


def test_python_dash_m_kt_is_ktstat():
    done = subprocess.run([sys.executable, "-m", "kt", "--query", "board.chips"],
                          capture_output=True, text=True, check=True)
    assert done.stdout == "board.chips\n4\n"


@pytest.mark.parametrize("words", cli.PLAIN, ids=lambda words: " ".join(words) or "no words")
def test_plain_command_lines_read_as_the_parser_reads_them(words):
    for parser in (cli._parser(commands=False), cli._parser()):
        assert vars(cli._plain(words)) == vars(parser.parse_args(words))


@pytest.mark.parametrize("columns", ["60", "200", "", "0", "-3", "wide"])
def test_help_is_as_wide_as_argparse_would_make_it(monkeypatch, columns):
    monkeypatch.setenv("COLUMNS", columns)
    assert cli._columns() == shutil.get_terminal_size().columns


def png_size(path):
    """(width, height) of a PNG file, decoded whole."""
    from matplotlib import image
    with open(path, "rb") as png:
        assert png.read(8) == b"\x89PNG\r\n\x1a\n"
    pixels = image.imread(path, format="png")
    assert pixels.std() > 0  # something is drawn
    return pixels.shape[1], pixels.shape[0]


# plots: (arguments, size in pixels).
PLOTS = [
    (["gamma"], (800, 600)),
    (["gamma", "--output", "secondary", "--size", "640x480"], (640, 480)),
    (["sensors", "--for", "1", "--interval", "0.25", "--size", "1000x700"], (1000, 700)),
]


@pytest.mark.parametrize("args, size", PLOTS, ids=[" ".join(p[0]) for p in PLOTS])
def test_plots_write_png_images(tmp_path, args, size):
    out = tmp_path / "plot.png"
    assert f"wrote {out}" in ktstat("plot", *args, "-o", str(out)).stdout
    assert png_size(out) == size


def test_sensor_recording_samples_over_time():
    with kt.open() as board:
        times, readings = plots.record_sensors(board, 0.5, 0.1)
    assert 4 <= len(times) <= 7 and times == sorted(times)
    assert all(isinstance(r, kt.FanTempValues) for r in readings)


def test_gamma_plot_draws_the_ramps_the_board_loaded():
    with kt.open() as board:
        board.set_gamma(kt.VideoOut.PRIMARY, 2.2, 1.0, 0.5)
    rows = [line.split(",") for line in ktsim("gamma", "0", "--csv").splitlines()[1:]]
    loaded = [[int(row[column]) for row in rows if row[0] == "0"] for column in (2, 3, 4)]
    assert loaded == [plots.ramp(2.2, 1024), plots.ramp(1.0, 1024), plots.ramp(0.5, 1024)]
    assert [plots.ramp(2.2, 256)[i] for i in (0, 1, 2, 128, 255)] == [0, 20, 28, 186, 255]


# Commands whose module is missing: (arguments, the module, its Debian package).
MISSING = [
    (["plot", "gamma"], "matplotlib", "python3-matplotlib"),
    (["export", "--listen", "127.0.0.1:0"], "prometheus_client", "python3-prometheus-client"),
]


@pytest.mark.parametrize("args, module, package", MISSING, ids=[m[1] for m in MISSING])
def test_a_missing_module_names_its_package(tmp_path, monkeypatch, args, module, package):
    (tmp_path / f"{module}.py").write_text(
        f'raise ModuleNotFoundError("No module named {module}", name="{module}")\n')
    monkeypatch.setenv("PYTHONPATH", f"{tmp_path}:{os.environ.get('PYTHONPATH', '')}")
    done = ktstat(*args, code=1)
    assert f"needs {module} (Debian package {package})" in done.stderr
    assert "Traceback" not in done.stderr


def set_device_id(home, device_id):
    """Gives the machine's board another device id, as machine.json holds it."""
    path = home / "machine.json"
    machine = json.loads(path.read_text())
    text = json.dumps(machine)
    assert '"deviceId": "0x508"' in text
    path.write_text(text.replace('"deviceId": "0x508"', f'"deviceId": "{device_id:#x}"'))


def test_a_board_whose_id_names_no_model_is_a_board(sim_home):
    set_device_id(sim_home, 0x505)
    answer = document()
    assert answer["board"]["model"] == "unknown board"
    assert answer["board"]["device_id"] == 0x505 and answer["board"]["memory_mb"] is None
    assert answer["errors"] == []
    assert re.search("^unknown board \\(device id 0x505\\)", ktstat().stdout)


# Machines and the length of the ramps a gamma plot draws: (preset, device id, entries).
RAMPS = [("720q", None, 1024), ("720q", 0x506, 1024), ("radeon-9800pro", None, 256)]


@pytest.mark.parametrize("machine, device_id, entries", RAMPS)
def test_gamma_plot_draws_ramps_as_long_as_the_adapter_holds(
        preset, sim_home, monkeypatch, tmp_path, machine, device_id, entries):
    preset(machine)
    if device_id is not None:
        set_device_id(sim_home, device_id)
    lengths = []
    real_ramp = plots.ramp
    monkeypatch.setattr(plots, "ramp", lambda g, n: lengths.append(n) or real_ramp(g, n))
    with kt.open() as board:
        plots.plot_gamma(board, kt.VideoOut.PRIMARY, str(tmp_path / "g.png"), (200, 150))
    assert lengths == [entries] * 3


# Driver fields holding a number no mode stands for: (field, number, where the
# document holds it, a set command that repairs it, what it prints).
ODD_MODES = [
    ("genlockMode", 7, "genlock_mode", ["genlock", "master"], "genlock mode: 7 -> master"),
    ("syncMode", 9, "sync_mode", ["sync", "composite"], "sync mode: 9 -> composite"),
    ("chanlockMode", 12, "chanlock_mode", ["chanlock", "slave"], "channel lock mode: 12 -> slave"),
]


@pytest.mark.parametrize("field, number, key, repair, printed", ODD_MODES,
                         ids=[m[0] for m in ODD_MODES])
def test_a_mode_no_name_stands_for_shows_as_its_number(field, number, key, repair, printed):
    ktsim("driver", "set", "0", field, str(number))
    answer = document()
    assert answer["sync"][key] == number
    assert answer["board"]["chips"] == 4 and answer["timing"]["mode"] is not None
    assert answer["errors"] == []
    assert re.search(f"^  [a-z ]+ +{number}\\b", ktstat().stdout, re.MULTILINE)
    assert ktstat("--query", f"sync.{key}").stdout == f"sync.{key}\n{number}\n"
    assert printed in ktstat("set", *repair).stdout


def test_gamma_values_that_are_not_numbers_are_null(ctx):
    # primary: NaN, 2.0, 10.0 (out of the range a set accepts); secondary: +inf, 1.0, 1.0
    ktsim("driver", "set", "0", "gammaValues", "0x7fc00000", "0x40000000", "0x41200000",
          "0x7f800000", "0x3f800000", "0x3f800000")
    answer = document()  # valid against the schema too
    assert answer["gamma"] == {"primary": {"red": None, "green": 2.0, "blue": 10.0},
                               "secondary": {"red": None, "green": 1.0, "blue": 1.0}}
    assert ktstat("--query", "gamma.primary.red,gamma.primary.blue,gamma.secondary.red",
                  "--format", "csv,noheader").stdout == ",10.0,\n"
    assert re.search("^  gamma primary +r nan g 2.00 b 10.00$", ktstat().stdout, re.MULTILINE)


def test_a_change_whose_new_value_cannot_be_read_is_still_made():
    ktsim("fault", "on", "escape=0x6000060:0x80000024:fail")  # reading the sync mode fails
    done = ktstat("set", "sync", "composite")
    assert done.stdout.startswith("sync mode: n/a -> (unreadable: zantGetSyncMode: ")
    ktsim("fault", "clear")
    with kt.open() as board:
        assert board.sync_mode == kt.SyncMode.COMPOSITE


# Command lines the tool refuses with one line: (arguments, exit code, message).
REFUSED = [
    (["set", "swap-interval", "99999999999"], 2, "swap-interval: 99999999999 is out of range"),
    (["set", "mode", "1280x1024@60", "--output", "99999999999"], 2,
     "argument --output: 99999999999 is out of range"),
    (["set", "mode", "99999999999x1024@60"], 2, "mode: 99999999999 is out of range"),
    (["set", "mode", "axb@c"], 2, "mode: 'axb@c' is not a mode such as 1280x1024@60"),
    (["set", "swap-interval", "x"], 2, "swap-interval: 'x' is not a whole number"),
    (["--sensor-index", "abc"], 2, "argument --sensor-index: 'abc' is not a whole number"),
    (["--sensor-index", "99999999999"], 2, "argument --sensor-index: 99999999999 is out"),
    (["--sensor-index", "-99999999999"], 2, "argument --sensor-index: -99999999999 is out"),
    (["plot", "gamma", "-o", "/nonexistent/x.png"], 1,
     "ktstat: /nonexistent/x.png: No such file or directory"),
    (["plot", "gamma", "--size", "0x0"], 2, "'0x0' is not a size such as 800x600"),
    (["plot", "gamma", "--size", "800"], 2, "'800' is not a size such as 800x600"),
    (["export", "--listen", "127.0.0.1:99999"], 2, "a port of 0 to 65535"),
    (["export", "--listen", "no-such-host.invalid:9477"], 1,
     "ktstat: cannot serve on no-such-host.invalid:9477: "),
    (["--watch", "-1"], 2, "argument -l/--watch: '-1' is not a positive number of seconds"),
    (["--watch", "0"], 2, "argument -l/--watch: '0' is not a positive number"),
    (["--watch", "1", "--count", "0"], 2, "argument --count: '0' is not a count of at least 1"),
    (["--watch", "1e10"], 2, "argument -l/--watch: '1e10' is not a positive number of seconds"),
    (["-l", "nan"], 2, "argument -l/--watch: 'nan' is not a positive number of seconds"),
    (["plot", "sensors", "--for", "1e12"], 2, "argument --for: '1e12' is not a positive number"),
    (["plot", "sensors", "--interval", "0"], 2, "argument --interval: '0' is not a positive"),
    (["--query", ""], 2, "ktstat: --query needs at least one field"),
    (["--query", " , "], 2, "ktstat: --query needs at least one field"),
    (["--count", "3"], 2, "ktstat: --count counts the samples of --watch"),
    (["--format", "csv"], 2, "ktstat: --format is the format of --query"),
    (["--format", "tsv", "--query", "board.chips"], 2, "argument --format: 'tsv' is not csv"),
    (["--json", "--query", "board.chips"], 2, "ktstat: --json and --query do not go together"),
    (["-q", "--json"], 2, "ktstat: --report is one full report"),
    (["-L", "--watch", "1"], 2, "ktstat: --list lists the displays"),
    (["--watch", "1", "set", "sync", "composite"], 2, "are for the status, not for a command"),
    (["plot", "gamma", "-o", "plot.jpg"], 2, "argument -o/--out: 'plot.jpg' is not a PNG file"),
    (["plot", "sensors", "-o", "s.SVG"], 2, "argument -o/--out: 's.SVG' is not a PNG file"),
    (["-i", "1"], 2, "ktstat: --display: no display '1' on this board (displays: 0 (primary))"),
    (["-i", "\\\\.\\DISPLAY1"], 2, "ktstat: --display: no display"),
    (["plot", "sensors", "--interval", "nan"], 2,
     "argument --interval: 'nan' is not a positive number of seconds"),
    (["plot", "sensors", "--for", "nan"], 2,
     "argument --for: 'nan' is not a positive number of seconds"),
    (["plot", "sensors", "--for", "inf"], 2,
     "argument --for: 'inf' is not a positive number of seconds"),
    (["plot", "sensors", "--for", "-1"], 2,
     "argument --for: '-1' is not a positive number of seconds"),
    (["plot", "sensors", "--for", "0"], 2,
     "argument --for: '0' is not a positive number of seconds"),
    (["plot", "sensors", "--for", "1e18", "--interval", "1e17"], 2,
     "argument --for: '1e18' is not a positive number of seconds"),
    (["plot", "sensors", "--for", "600", "--interval", "0.001"], 2,
     "--for 600 at --interval 0.001 takes 600000 samples; at most 100000"),
    (["export", "--listen", "[::1:9"], 2, "--listen: '[::1:9' is not ADDR:PORT"),
    (["export", "--listen", "::1:9"], 2, "--listen: '::1:9' is not ADDR:PORT"),
    (["export", "--listen", "127.0.0.1]:9"], 2, "--listen: '127.0.0.1]:9' is not ADDR:PORT"),
    (["export", "--listen", "[no-v6]:9"], 2, "--listen: 'no-v6' is not an IPv6 address"),
    (["export", "--listen", "127.0.0.1"], 2, "a port of 0 to 65535"),
    (["export", "--listen", "127.0.0.1:\N{FULLWIDTH DIGIT NINE}"], 2, "a port of 0 to 65535"),
]


@pytest.mark.parametrize("args, code, message", REFUSED, ids=[" ".join(r[0]) for r in REFUSED])
def test_refusals_are_one_line(args, code, message):
    done = ktstat(*args, code=code)
    assert message in done.stderr and "Traceback" not in done.stderr
    assert done.stdout == ""


def test_a_port_in_use_is_told():
    import socket
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        listen = "127.0.0.1:%d" % taken.getsockname()[1]
        done = ktstat("export", "--listen", listen, code=1)
    assert done.stderr.strip().splitlines() == [
        f"ktstat: cannot serve on {listen}: Address already in use"]


# What ktstat writes to a full standard output: (arguments, what it names).
FULL_OUTPUTS = [(["--json"], "the status"), (["--help"], "the help"),
                (["set", "--help"], "the help"), (["plot", "sensors", "--help"], "the help")]


@pytest.mark.parametrize("args, what", FULL_OUTPUTS, ids=[" ".join(f[0]) for f in FULL_OUTPUTS])
def test_a_full_standard_output_is_told(args, what):
    with open("/dev/full", "w") as full:
        done = subprocess.run([os.environ["KTSTAT"], *args], stdout=full,
                              stderr=subprocess.PIPE, text=True, timeout=120)
    assert done.returncode == 1
    assert done.stderr == f"ktstat: cannot write {what}: No space left on device\n"


def test_an_output_encoding_without_the_degree_sign_is_told():
    done = subprocess.run([os.environ["KTSTAT"]], capture_output=True, text=True, timeout=120,
                          env={**os.environ, "PYTHONIOENCODING": "ascii"})
    assert done.returncode == 1
    assert done.stderr == "ktstat: cannot write '\\xb0' in the output's encoding (ascii)\n"


def interrupted(*args, **kwargs):
    raise KeyboardInterrupt


# Where Ctrl-C arrives: (command line, the function interrupted, exit status).
INTERRUPTS = [
    (["--json"], "collect", 130),
    (["--query", "board.chips"], "collect", 130),
    (["set", "genlock", "slave"], "cmd_set", 130),
    (["plot", "gamma"], "cmd_plot", 130),
    (["--watch", "1"], "collect", 0),
    (["--watch", "1", "--json"], "collect", 0),
    (["export"], "cmd_export", 0),
]


@pytest.mark.parametrize("args, function, code", INTERRUPTS, ids=[" ".join(i[0]) for i in INTERRUPTS])
def test_ctrl_c_ends_a_watch_quietly_and_anything_else_with_130(
        monkeypatch, capsys, args, function, code):
    monkeypatch.setattr(cli, function, interrupted)
    assert cli.main(args) == code
    assert capsys.readouterr().err == ""


# The displays of each machine, as --list lists them.
DISPLAYS = [
    ("720q", ["Display 0: primary output, 1280x1024@60"]),
    ("radeon-9800pro", ["Display 0: primary output, 1280x1024@60",
                        "Display 1: secondary output, 1280x1024@60"]),
]


@pytest.mark.parametrize("machine, lines", DISPLAYS, ids=[d[0] for d in DISPLAYS])
def test_list_names_the_displays_the_board_drives(preset, machine, lines):
    preset(machine)
    assert ktstat("-L").stdout.splitlines() == lines
    assert ktstat("--list").stdout.splitlines() == lines


def test_display_chooses_what_is_shown_and_changed(preset):
    preset("radeon-9800pro")
    shown = document("-i", "secondary")
    assert shown["display"] == {"index": 1, "output": "secondary",
                                "desktop_mode": "1280x1024@60"}
    text = ktstat("--display", "1").stdout
    assert "display          1 (secondary output), 1280x1024@60" in text
    assert "gamma secondary" in text and "gamma primary" not in text
    assert "display" not in document()  # only when one is chosen
    assert "display.output\nsecondary\n" == ktstat("-i", "1", "--query", "display.output").stdout


def test_report_shows_every_value_with_its_unit():
    text = ktstat("-q").stdout
    assert re.search(r"^    refresh +: 60 Hz$", text, re.M)
    assert re.search(r"^        fpga +: \d+\.\d\d °C$", text, re.M)
    assert re.search(r"^    model +: Vantix 720q$", text, re.M)


def test_version_is_the_package_version():
    assert ktstat("--version").stdout == f"ktstat {kt.__version__}\n"
    assert kt.__version__ == os.environ["KT_VERSION"]


def test_help_lists_the_query_fields_and_the_exit_statuses():
    text = " ".join(ktstat("--help").stdout.split())
    fields = text.split("query fields (--query), as in the JSON document: ")[1].split(
        " exit status: ")[0]
    assert fields.split(", ") == [name for name, _ in kt.status.flatten(document())]
    for code, meaning in cli.EXIT_STATUSES:
        assert f" {code} {' '.join(meaning.split())}" in text


def test_ctrl_c_ends_a_running_watch_with_0():
    process = subprocess.Popen([os.environ["KTSTAT"], "--watch", "0.05", "--query", "board.chips"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert process.stdout.readline() == "board.chips\n"  # it is sampling
        process.send_signal(signal.SIGINT)
        assert process.wait(timeout=60) == 0
        assert process.stderr.read() == ""
    finally:
        process.kill()
        process.wait()
        process.stdout.close()
        process.stderr.close()
