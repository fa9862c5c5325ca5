"""The scripting module _obx: its four functions and seven constants, its
argument errors, and the device it reaches in the test's simulated machine
(with the virtual clock, so a configuration load's settle returns at once)."""
import json
import os
import shutil
import tempfile

import pytest

import _obx
from conftest import ktsim


@pytest.fixture(autouse=True)
def virtual_clock(sim_home):
    path = os.path.join(str(sim_home), "machine.json")
    with open(path) as f:
        machine = json.load(f)
    machine["clock"] = "virtual"
    with open(path, "w") as f:
        json.dump(machine, f)


def test_the_module_has_exactly_the_four_functions_and_seven_constants():
    names = {name for name in dir(_obx) if not name.startswith("__")}
    assert names == {
        "obxIsObxPresent", "obxSetShutterPhase", "obxGetShutterPhase", "obxSetMode",
        "OBX_MODE_DISABLE", "OBX_MODE_GIGAPIXEL", "OBX_MODE_STEREO",
        "OBX_ERROR_NO_ERROR", "OBX_ERROR_INVALID_PARAMETER",
        "OBX_ERROR_PROGRAMMING_DEVICE", "OBX_ERROR_DEVICE_NOT_PRESENT"}
    assert _obx.OBX_MODE_STEREO == 2
    assert _obx.OBX_ERROR_DEVICE_NOT_PRESENT == 3
    assert _obx.__doc__ is None


def test_the_device_is_found_and_its_phase_travels_both_ways():
    assert _obx.obxIsObxPresent() == (0, 1)
    assert _obx.obxSetShutterPhase(-5) == 0
    assert _obx.obxGetShutterPhase() == (0, -5)


@pytest.fixture
def short_stereo_file():
    """The library reads configuration paths of up to 80 characters, longer
    than pytest's temporary paths: the test's file lives in a short one."""
    directory = tempfile.mkdtemp(prefix="obx", dir="/tmp")
    path = os.path.join(directory, "s.kbx")
    ktsim("device", "make-config", "2", "64", path, "pytest")
    ktsim("reg", "set", "System\\CurrentControlSet\\Services\\kbObx\\Stereo", "FPGAFile",
          "sz", path)
    yield path
    shutil.rmtree(directory, ignore_errors=True)


def test_stereo_mode_computes_the_phase_of_the_current_timing(short_stereo_file):
    assert _obx.obxSetMode(_obx.OBX_MODE_STEREO) == 0
    code, phase = _obx.obxGetShutterPhase()
    assert code == 0
    assert phase == 1038  # 1066 lines at 60 Hz
    assert "stereo" in ktsim("device", "show")


def test_without_the_driver_nothing_is_present():
    ktsim("fault", "on", "obx=absent")
    assert _obx.obxIsObxPresent() == (0, 0)
    assert _obx.obxGetShutterPhase() == (3, 0)
    assert _obx.obxSetMode(1) == 3


@pytest.mark.parametrize("mode", [3, -1])
def test_a_mode_out_of_range_is_an_invalid_parameter(mode):
    assert _obx.obxSetMode(mode) == _obx.OBX_ERROR_INVALID_PARAMETER


def test_a_failing_load_is_a_result_not_an_error():
    ktsim("fault", "on", "obx=status-drop:0")
    assert _obx.obxSetMode(_obx.OBX_MODE_GIGAPIXEL) == _obx.OBX_ERROR_PROGRAMMING_DEVICE


@pytest.mark.parametrize("call, message", [
    (lambda: _obx.obxSetMode("2"), None),
    (lambda: _obx.obxSetMode(), "obxSetMode"),
    (lambda: _obx.obxSetMode(1, 2), "obxSetMode"),
    (lambda: _obx.obxIsObxPresent(1), "obxIsObxPresent"),
    (lambda: _obx.obxGetShutterPhase(1), "obxGetShutterPhase"),
    (lambda: _obx.obxSetShutterPhase(None), None),
])
def test_argument_errors_raise_type_error_and_leave_the_device_alone(call, message):
    before = ktsim("device", "show", "--json")
    with pytest.raises(TypeError) as raised:
        call()
    if message:
        assert message in str(raised.value)
    assert ktsim("device", "show", "--json") == before


def test_an_integer_beyond_32_bits_overflows():
    with pytest.raises(OverflowError):
        _obx.obxSetShutterPhase(1 << 31)


@pytest.mark.parametrize("value, phase", [(-5.9, -5), (7.99, 7), (-0.5, 0), (2147483647.5, 2147483647)])
def test_a_float_phase_is_cut_toward_zero(value, phase):
    assert _obx.obxSetShutterPhase(value) == 0
    assert _obx.obxGetShutterPhase() == (0, phase)


def test_a_float_mode_is_cut_toward_zero():
    assert _obx.obxSetMode(3.5) == _obx.OBX_ERROR_INVALID_PARAMETER
    assert _obx.obxSetMode(-0.9) == _obx.OBX_ERROR_NO_ERROR  # mode 0: disabled
    assert "disabled" in ktsim("device", "show")


@pytest.mark.parametrize("value", [2147483648.0, -2147483649.0, float("inf")])
def test_a_float_beyond_32_bits_overflows(value):
    with pytest.raises(OverflowError):
        _obx.obxSetShutterPhase(value)


def test_a_float_that_is_no_number_is_a_value_error():
    with pytest.raises(ValueError):
        _obx.obxSetShutterPhase(float("nan"))
