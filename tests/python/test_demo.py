"""The Python demonstration (examples/zant_demo.py) as `./run demo` runs it:
every section of its report against a simulated machine, the video
processor's stereo mode included, and a machine without the device."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import pytest

import _zant
from conftest import make_machine, ktsim

DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples",
                    "zant_demo.py")
SECTIONS = ["Board", "Genlock and swap", "Rendering options", "Gamma", "Video timing",
            "Temperatures", "Video processor"]


@pytest.fixture
def short_home(monkeypatch):
    """The device's configuration path is read into 80 characters, less than
    pytest's temporary paths take: this machine lives in a short one."""
    home = tempfile.mkdtemp(prefix="demo", dir="/tmp")
    monkeypatch.setenv("KTSIM_HOME", home)
    make_machine(home, "720q")
    path = os.path.join(home, "machine.json")
    with open(path) as f:
        machine = json.load(f)
    machine["clock"] = "virtual"  # the configuration load's settle returns at once
    with open(path, "w") as f:
        json.dump(machine, f)
    yield home
    shutil.rmtree(home, ignore_errors=True)


def run_demo():
    build = os.path.dirname(_zant.__file__)
    return subprocess.run([sys.executable, DEMO, build], capture_output=True, text=True,
                          timeout=120)


def report_lines(output):
    return [" ".join(line.split()) for line in output.splitlines()]


def test_the_report_has_every_section_and_the_shutter_phase(short_home):
    done = run_demo()
    assert done.returncode == 0, done.stderr
    lines = report_lines(done.stdout)
    assert [line for line in lines if line in SECTIONS] == SECTIONS
    assert "device present" in lines
    assert "stereo mode ok" in lines
    assert "shutter phase line 1038" in lines  # 1066 lines at 60 Hz
    assert "stereo" in ktsim("device", "show")


def test_a_machine_without_the_device_says_so_and_the_demo_succeeds(short_home):
    ktsim("fault", "on", "obx=absent")
    done = run_demo()
    assert done.returncode == 0, done.stderr
    lines = report_lines(done.stdout)
    assert "device not present" in lines
    assert not any(line.startswith("shutter phase") for line in lines)
