"""The genlock cable between simulated machines, as the library reads it.

The machine under test is the test's own home (KTSIM_HOME), read through
_zant's zantVerticalSyncAlign, the escape the library already uses; the other
machines of the wall are homes beside it, set up with ktsim.
"""
import json
import os
import signal
import subprocess
import time

import pytest

import _zant

ALIGNED, NO_MASTER, SEVERAL_MASTERS, TIMING_DIFFERS = 0, 1, 2, 3
SLAVE, MASTER, SLAVE_EXTERNAL = 0, 1, 2


def ktsim(home, *args, check=True):
    done = subprocess.run([os.environ["KTSIM_TOOL"], "--home", str(home), *args],
                          capture_output=True, text=True, timeout=30)
    if check:
        assert done.returncode == 0, done.stderr
    return done


class Wall:
    """Machines on one cable: the test's own home and any number beside it."""

    def __init__(self, tmp_path, own_home):
        self.bus = tmp_path / "bus"
        self.tmp_path = tmp_path
        self.own = own_home
        self.beating = []
        ktsim(own_home, "bus", "attach", str(self.bus), "self")
        ktsim(own_home, "driver", "set", "0", "genlockMode", str(SLAVE))

    def machine(self, name, mode=MASTER):
        home = self.tmp_path / name
        ktsim(home, "init", "--preset", "720q", "--force")
        ktsim(home, "bus", "attach", str(self.bus), name)
        ktsim(home, "driver", "set", "0", "genlockMode", str(mode))
        return home

    def beat(self, home, interval_ms=60_000):
        """One beat, live for three intervals: the longest interval keeps it
        live however slowly the rest of the test runs (a loaded or sanitized
        run took more than the 1.5 s a 500 ms beat lives)."""
        ktsim(home, "bus", "join", "--once", "--interval", str(interval_ms))

    def join(self, home, interval_ms=100):
        """A heartbeat that keeps going, stopped by the test by its pid."""
        process = subprocess.Popen([os.environ["KTSIM_TOOL"], "--home", str(home), "bus", "join",
                                    "--interval", str(interval_ms)],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.beating.append(process)
        deadline = time.monotonic() + 10
        member = self.bus / (home.name + ".json")
        while not member.exists():
            assert process.poll() is None, process.stderr.read()
            assert time.monotonic() < deadline, "no beat within 10 s"
            time.sleep(0.02)
        return process

    def stop(self):
        for process in self.beating:
            if process.poll() is None:
                process.kill()
            process.wait()


@pytest.fixture
def wall(tmp_path, sim_home):
    made = Wall(tmp_path, sim_home)
    yield made
    made.stop()


def alignment():
    context = _zant.zantInit()
    try:
        return _zant.zantVerticalSyncAlign(context, None)
    finally:
        _zant.zantTakedown(context)


def expect_state(status):
    return (ALIGNED, ALIGNED) if status == ALIGNED else (4, status)


def wait_for(predicate, seconds=10):
    deadline = time.monotonic() + seconds
    while not predicate():
        assert time.monotonic() < deadline, "the cable did not settle within %s s" % seconds
        time.sleep(0.05)


def set_own_mode(mode):
    ktsim(os.environ["KTSIM_HOME"], "driver", "set", "0", "genlockMode", str(mode))


def change_own_desktop():
    """Moves the test's own display to another desktop mode it offers."""
    context = _zant.zantInit()
    try:
        code, width, height, refresh = _zant.zantGetSystemCurrentVideoMode(context, 0)
        assert code == 0
        code, modes = _zant.zantGetSystemVideoModeList(context, 0)
        other = next(m for m in modes if (m["width"], m["height"]) != (width, height))
        assert _zant.zantSetSystemCurrentVideoMode(
            context, 0, other["width"], other["height"], other["refresh"]) == 0
    finally:
        _zant.zantTakedown(context)


def test_a_machine_on_no_cable_answers_its_stored_status(sim_home):
    ktsim(sim_home, "driver", "set", "0", "verticalSyncAlignStatus", "7")
    assert alignment() == (4, 7)


@pytest.mark.parametrize("masters, own_mode, expected", [
    (0, SLAVE, NO_MASTER),
    (1, SLAVE, ALIGNED),
    (2, SLAVE, SEVERAL_MASTERS),
    (0, MASTER, ALIGNED),
    (1, MASTER, SEVERAL_MASTERS),
])
def test_the_cable_decides_a_boards_alignment(wall, masters, own_mode, expected):
    set_own_mode(own_mode)
    for index in range(masters):
        wall.beat(wall.machine("master%d" % index))
    wall.beat(wall.machine("other-slave", mode=SLAVE))
    assert alignment() == expect_state(expected)


def test_a_slave_on_another_timing_is_out_of_sync(wall):
    wall.beat(wall.machine("master"))
    assert alignment() == expect_state(ALIGNED)
    change_own_desktop()
    assert alignment() == expect_state(TIMING_DIFFERS)


def test_a_board_with_an_external_reference_keeps_its_driver_status(wall):
    wall.beat(wall.machine("master"))
    set_own_mode(SLAVE_EXTERNAL)
    ktsim(os.environ["KTSIM_HOME"], "driver", "set", "0", "verticalSyncAlignStatus", "5")
    assert alignment() == (4, 5)


def test_a_stopped_master_leaves_the_cable(wall):
    process = wall.join(wall.machine("master"))
    assert alignment() == expect_state(ALIGNED)
    process.send_signal(signal.SIGTERM)
    assert process.wait(timeout=10) == 0
    assert not (wall.bus / "master.json").exists()
    assert alignment() == expect_state(NO_MASTER)


def test_a_crashed_master_drops_off_when_its_beat_expires(wall):
    process = wall.join(wall.machine("master"), interval_ms=100)
    # A beat this short lives 300 ms: a loaded machine may let one lapse, so
    # the cable is waited for rather than read once.
    wait_for(lambda: alignment() == expect_state(ALIGNED))
    process.kill()
    process.wait()
    # Its file stays behind; three missed beats take it off the cable.
    assert (wall.bus / "master.json").exists()
    wait_for(lambda: alignment() == expect_state(NO_MASTER))


def test_a_master_changing_its_timing_is_followed_at_its_next_beat(wall):
    master = wall.machine("master")
    wall.join(master, interval_ms=100)
    wait_for(lambda: alignment() == expect_state(ALIGNED))
    ktsim(master, "driver", "set", "0", "currentTiming",
          *"25175 640 656 96 800 1 480 490 2 525 1".split())
    wait_for(lambda: alignment() == expect_state(TIMING_DIFFERS))


def test_a_damaged_member_is_reported_kept_and_ignored(wall):
    wall.beat(wall.machine("master"))
    damaged = wall.bus / "broken.json"
    damaged.write_bytes(b'{"format": 1, "member": "broken", "boa')
    assert alignment() == expect_state(ALIGNED)
    shown = json.loads(ktsim(os.environ["KTSIM_HOME"], "bus", "show", "--json").stdout)
    broken = [m for m in shown["members"] if m["member"] == "broken"][0]
    assert broken["problem"].startswith("damaged") and broken["live"] is False
    assert damaged.read_bytes() == b'{"format": 1, "member": "broken", "boa'


def test_reading_the_cable_writes_nothing(wall):
    wall.beat(wall.machine("master"))
    before = {p.name: (p.stat().st_mtime_ns, p.read_bytes()) for p in wall.bus.iterdir()}
    os.chmod(wall.bus, 0o555)
    try:
        for _ in range(3):
            assert alignment() == expect_state(ALIGNED)
        ktsim(os.environ["KTSIM_HOME"], "bus", "show")
    finally:
        os.chmod(wall.bus, 0o755)
    after = {p.name: (p.stat().st_mtime_ns, p.read_bytes()) for p in wall.bus.iterdir()}
    assert after == before


def test_show_reports_the_cable_role_and_state(wall):
    wall.beat(wall.machine("master"))
    change_own_desktop()
    own = json.loads(ktsim(os.environ["KTSIM_HOME"], "show", "--json").stdout)
    assert own["machine"]["syncBus"] == {"path": str(wall.bus), "member": "self"}
    sync = own["displays"][0]["board"]["sync"]
    assert sync["cable"]["role"] == "slave" and sync["cable"]["state"] == "timing differs"
    assert sync["verticalSyncAlignStatus"] == TIMING_DIFFERS
    wall.beat(os.environ["KTSIM_HOME"])
    bus = json.loads(ktsim(os.environ["KTSIM_HOME"], "bus", "show", "--json").stdout)
    states = {m["member"]: (m["boards"][0]["role"], m["boards"][0]["state"])
              for m in bus["members"]}
    assert states == {"master": ("master", "aligned"), "self": ("slave", "timing differs")}


@pytest.mark.parametrize("args, message", [
    (["bus", "attach", "relative/bus", "ig01"], "absolute path"),
    (["bus", "attach", "/tmp/bus", ".hidden"], "no member name"),
    (["bus", "attach", "/tmp/bus", "a/b"], "no member name"),
    (["bus", "join", "--interval", "5"], "--interval takes"),
    (["bus", "fly"], "unknown bus command"),
])
def test_wrong_usage_is_told_in_one_line(sim_home, args, message):
    done = ktsim(sim_home, *args, check=False)
    assert done.returncode == 2 and message in done.stderr


def test_join_off_the_cable_fails(sim_home):
    done = ktsim(sim_home, "bus", "join", "--once", check=False)
    assert done.returncode == 1 and "no genlock cable" in done.stderr


def test_a_machine_json_naming_a_bad_cable_is_refused(sim_home):
    path = sim_home / "machine.json"
    machine = json.loads(path.read_text())
    machine["syncBus"] = {"path": "bus", "member": "ig01"}
    path.write_text(json.dumps(machine))
    done = ktsim(sim_home, "show", check=False)
    assert "syncBus.path" in done.stderr
