"""Properties of the Prometheus exporter (Debian's python3-hypothesis): for
any state the simulated machine can hold (its preset, the words the driver
keeps, the current timing, pinned sensor readings, escapes that fail or
answer -1, the driver's version text) and any host name, /metrics parses
with prometheus_client's own parser; every sample carries the labels of its
family, the host label as given; kt_up is 1 exactly when no reading of the
board failed, and every failure is counted under its reading; no value is
NaN or infinite.

Each example makes the test's machine afresh from its preset and serves it
from an exporter of its own in this process, which it stops before the next."""
import json
import math
import os
import socket
import subprocess
import threading
import urllib.request

import _zant
import pytest
from hypothesis import HealthCheck, example, given, settings, strategies as st
from prometheus_client.parser import text_string_to_metric_families

import kt
from conftest import ktsim, make_machine
from kt.exporter import make_server_for

EXAMPLES = settings(max_examples=25, deadline=None,
                    suppress_health_check=[HealthCheck.function_scoped_fixture,
                                           HealthCheck.too_slow])

# The labels of each family's samples, by sample name.
LABELS = {
    "kt_up": {"host"},
    "kt_read_errors_total": {"host", "reading"},
    "kt_board_info": {"host", "model", "chips", "device_id", "driver_version"},
    "kt_genlock_mode": {"host"}, "kt_genlock_method": {"host"}, "kt_chanlock_mode": {"host"},
    "kt_sync_mode": {"host"}, "kt_swap_interval": {"host"}, "kt_refresh_hz": {"host"},
    "kt_chips": {"host"},
    "kt_video_timing": {"host", "parameter"},
    "kt_temperature_celsius": {"host", "sensor"},
    "kt_fan_speed_rpm": {"host", "fan"},
    "kt_sync_aligned": {"host"}, "kt_genlock_locked": {"host"},
    "kt_sync_state": {"host", "state"},
}
# The values the labels other than host and the identity's take.
LABEL_VALUES = {
    "reading": {"open", "device_id", "driver_version", "chips", "genlock_mode",
                "genlock_method", "chanlock_mode", "sync_mode", "swap_interval",
                "vertical_sync", "timing", "sensors", "gamma"},
    "parameter": {"width", "height", "h_total", "v_total", "pixel_clock_khz"},
    "sensor": {"fpga", "lm80", "r0_package", "r1_package", "r0_board", "r1_board",
               "r0_memory", "r1_memory"},
    "fan": {"r0", "r1"},
}
# The vertical sync states by the status word the driver reports.
SYNC_STATES = {0: "aligned", 1: "no master", 2: "more than one master", 3: "timing differs"}

# Presets, and whether the adapter the library opens on each is a board
# (False: a stock adapter, None: none at all).
PRESETS = {"720q": True, "710d-64": True, "720q-no-settings-key": True,
           "board-before-stock": True, "radeon-9800pro": False, "stock-before-board": False,
           "no-board": None}

# The metrics of a stock adapter, which offers none of the board functions.
STOCK_METRICS = {"kt_up", "kt_read_errors_total", "kt_chips"}

# Each reading the exporter makes, as the package makes it: (the library
# function, its arguments after the context, board only).
READINGS = {
    "device_id": ("zantGetDeviceId", ()), "driver_version": ("zantGetDriverVersion", ()),
    "chips": ("zantGetNumChips", ()), "genlock_mode": ("zantGetGenlockMode", ()),
    "genlock_method": ("zantGetGenlockMethod", ()), "chanlock_mode": ("zantGetChanlockMode", ()),
    "sync_mode": ("zantGetSyncMode", ()), "swap_interval": ("zantGetSwapInterval", ()),
    "timing": ("zantGetCurrentVideoTiming", ()),
    "gamma": ("zantGetGammaValues", (kt.VideoOut.PRIMARY,), (kt.VideoOut.SECONDARY,)),
}

# Driver words and the gauge that shows each.
GAUGE_FIELDS = {"genlockMode": "kt_genlock_mode", "genlockMethod": "kt_genlock_method",
                "chanlockMode": "kt_chanlock_mode", "syncMode": "kt_sync_mode",
                "swapInterval": "kt_swap_interval"}

WORDS = st.integers(min_value=0, max_value=2**32 - 1) | st.sampled_from(
    [0, 1, 2, 3, 4, 5, 7, 15, 16, 2**31 - 1, 2**31, 2**32 - 1])
DRIVER = st.dictionaries(st.sampled_from(sorted(GAUGE_FIELDS) + ["verticalSyncAlignStatus"]),
                         WORDS, max_size=4)
# The 720q's timing (pixel clock in kHz, then the horizontal and vertical
# display, sync start, sync width, total and polarity), with words changed.
TIMING = [108000, 1280, 1328, 112, 1688, 0, 1024, 1025, 3, 1066, 0]
TIMINGS = st.none() | st.dictionaries(st.integers(min_value=0, max_value=len(TIMING) - 1),
                                      WORDS, min_size=1, max_size=4).map(
    lambda changed: [changed.get(i, word) for i, word in enumerate(TIMING)])
SENSORS = st.dictionaries(st.sampled_from([0, 1]), st.lists(
    st.integers(min_value=0, max_value=255), min_size=10, max_size=10), max_size=2)
# Escapes that fail (answer their family's failure) or act and answer -1:
# the board escape (one subfunction or all), the driver query escape and
# the direct ones.
ESCAPES = st.builds(
    lambda escape, how: f"escape={escape}:{how}",
    st.one_of(st.just("0x6000060"),
              st.integers(min_value=0x80000000, max_value=0x8000003D).map(
                  lambda sub: f"0x6000060:{sub:#x}"),
              st.sampled_from(["0x7306", "0x7306:0x110004", "0x7306:0x140005",
                               "0x7306:0x120007"]),
              st.integers(min_value=0x600003A, max_value=0x6000047).map(hex)),
    st.sampled_from(["fail", "negative"]))
FAULTS = st.lists(ESCAPES, max_size=2, unique=True)
VERSIONS = st.none() | (st.sampled_from(["6.14.10.6543", "", "6.14", "x", "4294967295.0.0.1",
                                         "4294967296.1.2.3", "-1.2.3.4", " 7. 8.9.10"])
                        | st.text(alphabet="0123456789. +-x", max_size=16))
# Host names as --host takes them from the command line: any text but NUL,
# with what the text format escapes, bytes that are no UTF-8 (as the
# interpreter decodes them) and None for the machine's own name.
HOSTS = st.none() | st.sampled_from(['a"b', "a\\b", "a\nb", "\\n", 'x\\"', "ig07"]) | st.text(
    st.characters(blacklist_categories=("Cs",), blacklist_characters="\x00"), min_size=1) \
    | st.binary(min_size=1).filter(lambda b: b"\0" not in b).map(os.fsdecode)
SENSOR_INDEXES = st.sampled_from([0, 1]) | st.integers(min_value=-2**31, max_value=2**31 - 1)


def signed(word):
    """A driver word as the library hands it out: a signed 32-bit value."""
    return word - 2**32 if word >= 2**31 else word


def driver_key():
    """The registry key of the driver of the machine's first display."""
    machine = json.loads(ktsim("--json", "show"))
    return machine["displays"][0]["driverKey"]


def set_up(home, preset, driver, timing, sensors, faults, version):
    """Makes the test's machine afresh: the preset, then the state asked for."""
    make_machine(home, preset)
    if PRESETS[preset] is None:
        return  # no adapter holds anything
    for field, word in driver.items():
        ktsim("driver", "set", "0", field, str(word))
    if timing is not None:
        ktsim("driver", "set", "0", "currentTiming", *map(str, timing))
    for index, reading in sensors.items():
        ktsim("sensor", "set", "0", str(index), *map(str, reading))
    if version is not None:
        ktsim("reg", "set", driver_key(), "DriverVersion", "sz", "--", version)
    for fault in faults:
        ktsim("fault", "on", fault)


def failing_readings(stock, sensor_index):
    """The readings of the board that fail, made one by one through _zant:
    what a stock adapter does not offer is no failure."""
    context = _zant.zantInit()
    if context is None:
        return {"open"}
    failed = set()
    readings = dict(READINGS, sensors=("zantGetFanTempValues", (sensor_index,)))
    if not stock:
        readings["vertical_sync"] = ("zantVerticalSyncAlign", (None,))
    try:
        for reading, (function, *calls) in readings.items():
            for args in calls:
                answer = getattr(_zant, function)(context, *args)
                code = answer[0] if isinstance(answer, tuple) else answer
                # The vertical sync status's result 4 is an answer: not aligned.
                good = {_zant.ZANT_NO_ERROR} | ({4} if reading == "vertical_sync" else set())
                if stock:
                    good.add(_zant.ZANT_FUNCTION_NOT_SUPPORTED)
                if code not in good:
                    failed.add(reading)
    finally:
        _zant.zantTakedown(context)
    return failed


def scrape(sensor_index, host):
    """/metrics of an exporter of the machine, started for this scrape and
    stopped before returning."""
    server = make_server_for("127.0.0.1", 0, kt.open, sensor_index, host)
    # Polled often, so that shutdown() returns at once.
    serving = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.01})
    serving.start()
    try:
        url = f"http://127.0.0.1:{server.server_port}/metrics"
        with urllib.request.urlopen(url, timeout=30) as answer:
            assert answer.status == 200
            return answer.read().decode()
    finally:
        server.shutdown()
        serving.join()
        server.server_close()


def samples_of(text):
    """Every sample of the exposition, as prometheus_client's parser reads it."""
    return [sample for family in text_string_to_metric_families(text)
            for sample in family.samples]


def as_label(host):
    """The host label of a host name: the name, with each byte that was no
    UTF-8 written as its escape (\\udcff)."""
    return host.encode("utf-8", "backslashreplace").decode()


def check_exposition(text, host):
    """What any /metrics must hold, whatever the board's state: its samples."""
    samples = samples_of(text)
    names = [sample.name for sample in samples]
    assert names.count("kt_up") == 1
    series = set()
    for sample in samples:
        assert set(sample.labels) == LABELS[sample.name], sample
        assert sample.labels["host"] == as_label(host), sample
        for label, values in LABEL_VALUES.items():
            assert sample.labels.get(label, next(iter(values))) in values, sample
        if sample.name == "kt_sync_state":
            state = sample.labels["state"]
            assert state in SYNC_STATES.values() or state.startswith("status "), sample
        assert math.isfinite(sample.value), sample
        key = (sample.name, tuple(sorted(sample.labels.items())))
        assert key not in series, sample  # one sample per series
        series.add(key)
    # Every reading's counter is there from the first scrape on.
    assert {s.labels["reading"] for s in samples if s.name == "kt_read_errors_total"} == \
        LABEL_VALUES["reading"]
    return samples


@pytest.fixture
def machine(sim_home, capsys):
    """set_up(...) on the test's machine, then (text, stderr) of its /metrics."""
    def run(preset, driver, timing, sensors, faults, version, sensor_index, host):
        set_up(sim_home, preset, driver, timing, sensors, faults, version)
        capsys.readouterr()
        text = scrape(sensor_index, host)
        return text, capsys.readouterr().err

    return run


@EXAMPLES
@given(preset=st.sampled_from(sorted(PRESETS)), driver=DRIVER, timing=TIMINGS,
       sensors=SENSORS, faults=FAULTS, version=VERSIONS, sensor_index=SENSOR_INDEXES)
@example(preset="720q", driver={}, timing=None, sensors={}, faults=[], version=None,
         sensor_index=0)
@example(preset="720q", driver={}, timing=None, sensors={},
         faults=["escape=0x6000060:fail"], version=None, sensor_index=0)
@example(preset="radeon-9800pro", driver={}, timing=None, sensors={}, faults=[], version=None,
         sensor_index=0)
def test_metrics_parse_and_up_tells_whether_every_reading_worked(
        machine, preset, driver, timing, sensors, faults, version, sensor_index):
    text, err = machine(preset, driver, timing, sensors, faults, version, sensor_index,
                        "ig07")
    samples = check_exposition(text, "ig07")
    failed = failing_readings(PRESETS[preset] is False, sensor_index)
    values = {(s.name, tuple(sorted((k, v) for k, v in s.labels.items() if k != "host"))):
              s.value for s in samples}
    counted = {s.labels["reading"] for s in samples
               if s.name == "kt_read_errors_total" and s.value > 0}
    assert counted == failed
    assert values[("kt_up", ())] == (0 if failed else 1)
    # Each failure is told on standard error, one line each; nothing else is.
    told = err.splitlines()
    assert all(line.startswith("ktstat export: ") for line in told), err
    assert len(told) == sum(int(s.value) for s in samples
                            if s.name == "kt_read_errors_total")
    if "open" in failed:
        assert {s.name for s in samples} == {"kt_up", "kt_read_errors_total"}
        return
    # A value read is the value the driver holds.
    for field, word in driver.items():
        if field in GAUGE_FIELDS and (GAUGE_FIELDS[field], ()) in values:
            assert values[(GAUGE_FIELDS[field], ())] == signed(word)
    # The board is in one sync state, the one its status word names.
    states = {dict(labels)["state"]: value for (name, labels), value in values.items()
              if name == "kt_sync_state"}
    if states:
        board_state = [state for state, value in states.items() if value == 1]
        assert len(board_state) == 1 and set(states.values()) <= {0, 1}
        assert values[("kt_sync_aligned", ())] == values[("kt_genlock_locked", ())] == \
            (board_state == ["aligned"])
        if "verticalSyncAlignStatus" in driver:
            word = driver["verticalSyncAlignStatus"]
            assert board_state == [SYNC_STATES.get(word, f"status {signed(word)}")]
    if not failed:  # every metric the adapter offers is there
        assert {s.name for s in samples} == (set(LABELS) if PRESETS[preset] else STOCK_METRICS)


@settings(EXAMPLES, max_examples=40)
@given(host=HOSTS)
@example(host="")
@example(host=os.fsdecode(b"ig\xff07"))
def test_the_host_label_reads_back_as_given(host):
    text = scrape(0, host)
    check_exposition(text, host or socket.gethostname())


@pytest.mark.parametrize("host", ['wall "east"\\07\n', "\N{SNOWMAN} \N{LINE SEPARATOR}x",
                                  os.fsdecode(b"ig\xff07")])
def test_the_host_named_on_the_command_line_reads_back_as_given(host):
    process = subprocess.Popen([os.environ["KTSTAT"], "export", "--listen", "127.0.0.1:0",
                                "--host", os.fsencode(host)], stderr=subprocess.PIPE, text=True)
    try:
        line = process.stderr.readline()
        url = line.split(" on ", 1)[1].strip() if " on http://" in line else None
        assert url, line
        with urllib.request.urlopen(url, timeout=30) as answer:
            check_exposition(answer.read().decode(), host)
    finally:
        process.terminate()
        process.wait(timeout=10)
        process.stderr.close()
