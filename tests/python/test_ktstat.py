"""The status tool ktstat: summary, JSON (against the schema kept beside the
package), CSV queries, set sub-commands and their errors, and PNG plots."""
import json
import os
import re
import shutil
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


def document(*args):
    answer = json.loads(ktstat("--json", *args).stdout)
    jsonschema.validate(answer, SCHEMA, format_checker=jsonschema.FormatChecker())
    return answer


def test_summary_shows_the_board(ctx):
    timing = _zant.zantGetCurrentVideoTiming(ctx)[1]
    text = ktstat().stdout
    for expected in ("^Vantix 720q \\(device id 0x508, 256 MB\\)", "chips +4$",
                     "driver +6.14.10$", "genlock +master, method 1$",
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
]


@pytest.mark.parametrize("args, expected", QUERIES)
def test_query_csv(args, expected):
    if expected == 2:
        assert "unknown field board.nothing" in ktstat(*args, code=2).stderr
    else:
        assert ktstat(*args).stdout == expected


def test_query_of_values_the_adapter_cannot_read_is_empty(preset):
    preset("radeon-9800pro")
    assert ktstat("--query", "board.model,timing.mode,sensors.fans_rpm.r0").stdout == \
        "board.model,timing.mode,sensors.fans_rpm.r0\nother adapter,,\n"


def test_query_timing_and_sensors(ctx):
    timing = _zant.zantGetCurrentVideoTiming(ctx)[1]
    out = ktstat("--query", "timing.mode,timing.refresh_hz,sensors.fans_rpm.r0",
                 "--format", "csv,noheader").stdout.strip().split(",")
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


def test_set_reports_a_genlock_change_whose_cleanup_could_not_run():
    ktsim("fault", "on", "session=winsta0-denied")
    assert "zantSetGenlockMode: device not found" in ktstat("set", "genlock", "master",
                                                            code=1).stderr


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
