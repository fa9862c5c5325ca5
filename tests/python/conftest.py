"""Fixtures for the tests of the _zant module.

Every test runs against its own simulated machine: a fresh temporary home
named by KTSIM_HOME, made from a preset with the ktsim tool (KTSIM_TOOL names
it; the build sets it, and PYTHONPATH to the directory holding _zant).
"""
import os
import subprocess

import pytest

import _zant


def make_machine(home, preset):
    tool = os.environ["KTSIM_TOOL"]
    subprocess.run([tool, "--home", str(home), "init", "--preset", preset, "--force"],
                   check=True, stdout=subprocess.DEVNULL)


def ktsim(*args):
    """Runs the ktsim tool against the current home and returns its output."""
    done = subprocess.run([os.environ["KTSIM_TOOL"], *args], check=True,
                          capture_output=True, text=True)
    return done.stdout


@pytest.fixture(autouse=True)
def sim_home(tmp_path, monkeypatch):
    home = tmp_path / "ktsim"
    monkeypatch.setenv("KTSIM_HOME", str(home))
    make_machine(home, "720q")
    return home


@pytest.fixture
def preset(sim_home):
    """Replaces the test's machine with the one a preset describes."""
    return lambda name: make_machine(sim_home, name)


@pytest.fixture
def ctx():
    context = _zant.zantInit()
    assert context is not None
    yield context
    try:
        _zant.zantTakedown(context)
    except TypeError:
        pass  # the test took it down itself


def needs(*names):
    """Skips a test whose library functions this build does not have yet."""
    missing = [name for name in names if not hasattr(_zant, name)]
    return pytest.mark.skipif(bool(missing), reason="not in this build: " + ", ".join(missing))
