"""The package kt over _zant: enums and exceptions against the library's
codes, the Board's context manager, values and records."""
import os
import subprocess
import sys

import _zant
import pytest

import kt
from conftest import ktsim
from zant_names import CONSTANTS, all_functions

# Each enum and the module constants it stands for: (enum, prefix, prefixes left out).
ENUMS = [
    (kt.Result, "ZANT_", None),
    (kt.Switch, "ZANT_", None),
    (kt.VideoOut, "ZANT_VIDEOOUT_", ()),
    (kt.DeviceId, "ZANT_DEVID_", ()),
    (kt.GenlockMode, "ZANT_GENLOCK_", ("ZANT_GENLOCK_METHOD_",)),
    (kt.GenlockMethod, "ZANT_GENLOCK_METHOD_", ()),
    (kt.ChanlockMode, "ZANT_CHANLOCK_", ("ZANT_CHANLOCK_TEST_",)),
    (kt.ChanlockTest, "ZANT_CHANLOCK_TEST_", ()),
    (kt.SyncMode, "ZANT_SYNC_", ()),
    (kt.Supertiling, "ZANT_SUPERTILING_", ()),
    (kt.MultiMSAA, "ZANT_MULTI_MSAA_", ()),
    (kt.SpatialTiling, "ZANT_SPATIAL_TILING_", ()),
    (kt.EnhancedVideoMode, "ZANT_EVIDEO_MODE_", ()),
    (kt.SensorMode, "ZANT_SENSOR_MODE_", ()),
    (kt.AnisotropyType, "ZANT_ANISO_TYPE_", ()),
    (kt.TexturePreference, "ZANT_TEX_PREF_", ()),
    (kt.LM80, "ZANT_LM80_", ()),
]


def constants(prefix, skip):
    return sorted(value for name, value in vars(_zant).items()
                  if name.startswith(prefix) and not name.startswith(skip))


@pytest.mark.parametrize("enum, prefix, skip", ENUMS, ids=lambda v: getattr(v, "__name__", None))
def test_enum_members_are_the_module_constants(enum, prefix, skip):
    if skip is None:  # a family without a prefix of its own: compare member by member
        for member in enum:
            assert member == getattr(_zant, f"{prefix}{member.name}")
        return
    assert sorted(member.value for member in enum) == constants(prefix, skip)
    # labels go both ways
    for member in enum:
        assert enum.from_label(member.label) is member


def test_labels_accept_numbers_and_refuse_other_words():
    assert kt.GenlockMethod.from_label("2") is kt.GenlockMethod.METHOD_2
    assert kt.ChanlockMode.from_label("MASTER_RTK") is kt.ChanlockMode.MASTER_RTK
    with pytest.raises(ValueError, match="slave, master, slave-external"):
        kt.GenlockMode.from_label("bogus")


def test_device_ids_name_models_and_memory():
    assert kt.DeviceId.KT720Q_256M.model == "Vantix 720q"
    assert kt.DeviceId.KT710D_64M.memory_mb == 64
    assert kt.DeviceId.KT710Q_128M.memory_mb == 128


# What fails, the exception it raises, its code and the function it names.
FAILURES = [
    ("720q", lambda b: b.set_gamma(kt.VideoOut.PRIMARY, 4.5),
     kt.InvalidParameter, _zant.ZANT_INVALID_PARAMETER, "zantSetGammaValues"),
    ("720q", lambda b: b.gamma(2), kt.InvalidParameter, 1, "zantGetGammaValues"),
    ("710q-64", lambda b: setattr(b, "supertiling", kt.Supertiling.X2),
     kt.NotSupported, _zant.ZANT_FUNCTION_NOT_SUPPORTED, "zantSetSupertilingMode"),
    ("radeon-9800pro", lambda b: b.genlock_mode, kt.NotSupported, 2, "zantGetGenlockMode"),
    ("720q", lambda b: b.desktop_mode(7), kt.ZantError, None, "zantGetSystemCurrentVideoMode"),
]


@pytest.mark.parametrize("machine, action, error, code, function", FAILURES)
def test_result_codes_raise(preset, machine, action, error, code, function):
    preset(machine)
    with kt.open() as board:
        with pytest.raises(error) as raised:
            action(board)
    assert isinstance(raised.value, kt.ZantError)
    assert raised.value.function == function
    assert function in str(raised.value)
    if code is not None:
        assert raised.value.code == code


def test_device_not_found_when_the_desktop_is_out_of_reach():
    ktsim("fault", "on", "session=winsta0-denied")
    with kt.open() as board, pytest.raises(kt.DeviceNotFound) as raised:
        board.genlock_mode = kt.GenlockMode.MASTER
    assert raised.value.code == _zant.ZANT_DEVICE_NOT_FOUND


def test_codes_without_a_class_of_their_own_are_zant_errors():
    error = kt.ZantError.for_code(4, "zantVerticalSyncAlign")
    assert type(error) is kt.ZantError and error.code == 4


def test_no_board(preset):
    preset("no-board")
    with pytest.raises(kt.NoBoardError):
        kt.open()


def test_with_block_takes_the_context_down():
    with kt.open() as board:
        context = board.context
        assert board.num_chips == 4
    assert board.closed
    with pytest.raises(TypeError):  # the library's context is gone
        _zant.zantGetNumChips(context)
    with pytest.raises(kt.BoardClosedError):
        board.num_chips
    with pytest.raises(kt.BoardClosedError):
        board.genlock_mode = kt.GenlockMode.MASTER
    with pytest.raises(kt.BoardClosedError):
        with board:
            pass
    board.close()  # closing again does nothing


def test_with_block_takes_the_context_down_after_an_exception():
    with pytest.raises(RuntimeError):
        with kt.open() as board:
            context = board.context
            raise RuntimeError("inside the block")
    assert board.closed
    with pytest.raises(TypeError):
        _zant.zantGetNumChips(context)


# Values written through a property and read back: (attribute, value, type read back).
VALUES = [
    ("genlock_mode", kt.GenlockMode.MASTER, kt.GenlockMode),
    ("genlock_method", kt.GenlockMethod.METHOD_2, kt.GenlockMethod),
    ("chanlock_mode", kt.ChanlockMode.END, kt.ChanlockMode),
    ("sync_mode", kt.SyncMode.COMPOSITE, kt.SyncMode),
    ("swap_interval", 3, int),
    ("multi_msaa", kt.MultiMSAA.QUARTER_ALL, kt.MultiMSAA),
    ("supertiling", kt.Supertiling.X4, kt.Supertiling),
    ("texture_preference", kt.TexturePreference.HIGH_QUALITY, kt.TexturePreference),
    ("anisotropy_type", kt.AnisotropyType.QUALITY, kt.AnisotropyType),
    ("stereo_focal_distance", 2.5, float),
    ("per_pixel_fog", True, bool),
    ("enhanced_video_mode", kt.EnhancedVideoMode.DUO, kt.EnhancedVideoMode),
]


@pytest.mark.parametrize("attribute, value, kind", VALUES, ids=[v[0] for v in VALUES])
def test_values_write_and_read_back(attribute, value, kind):
    with kt.open() as board:
        setattr(board, attribute, value)
    with kt.open() as board:  # a new context reads what the driver kept
        answer = getattr(board, attribute)
    assert type(answer) is kind and answer == value


def test_read_only_values_refuse_writes():
    with kt.open() as board, pytest.raises(AttributeError, match="read-only"):
        board.num_chips = 2


def test_board_answers_what_zant_answers(ctx):
    with kt.open() as board:
        assert board.device_id == kt.DeviceId.KT720Q_256M
        assert board.model == "Vantix 720q"
        assert board.driver_version == tuple(_zant.zantGetDriverVersion(ctx)[1:])
        timing = _zant.zantGetCurrentVideoTiming(ctx)[1]
        assert board.current_timing == kt.VideoTiming.from_dict(timing)
        assert str(board.current_timing) == f"{timing['hDisplay']}x{timing['vDisplay']}" \
                                            f"@{timing['vRefresh']}"
        assert board.desktop_modes(0) == [kt.SystemVideoMode.from_dict(m)
                                          for m in _zant.zantGetSystemVideoModeList(ctx, 0)[1]]


# Driver fields holding a number no member stands for: (field, number, attribute, a member).
ODD_MODES = [("genlockMode", 7, "genlock_mode", kt.GenlockMode.MASTER),
             ("syncMode", 9, "sync_mode", kt.SyncMode.SEPARATE),
             ("chanlockMode", 12, "chanlock_mode", kt.ChanlockMode.SLAVE)]


@pytest.mark.parametrize("field, number, attribute, member", ODD_MODES,
                         ids=[m[0] for m in ODD_MODES])
def test_a_mode_no_member_stands_for_reads_as_its_number(field, number, attribute, member):
    ktsim("driver", "set", "0", field, str(number))
    with kt.open() as board:
        value = getattr(board, attribute)
        assert value == number and type(value) is int
        setattr(board, attribute, member)  # a proper mode repairs it
        assert getattr(board, attribute) is member


# Adapters and what the package calls them: (preset, device id or None, board?, model).
KINDS = [("720q", None, True, "Vantix 720q"), ("720q", 0x505, True, "unknown board"),
         ("710d-64", None, True, "Vantix 710d"),
         ("radeon-9800pro", None, False, "other adapter")]


@pytest.mark.parametrize("machine, device_id, is_board, model", KINDS)
def test_the_library_tells_a_board_from_a_stock_adapter(preset, sim_home, machine, device_id,
                                                         is_board, model):
    preset(machine)
    if device_id is not None:
        path = sim_home / "machine.json"
        path.write_text(path.read_text().replace('"0x508"', f'"{device_id:#x}"'))
    with kt.open() as board:
        assert board.device_id == (device_id or board.device_id)
        assert board.is_board is is_board and board.model == model


def test_open_accepts_a_display_name_and_ignores_it():
    with kt.open("\\\\.\\NO_SUCH_DISPLAY") as board:
        assert board.model == "Vantix 720q"
    assert "ignores it" in kt.open.__doc__


def test_sensors_in_degrees_and_rpm():
    # raw bytes: FPGA, LM80, fan r0, fan r1, package r0, r1, board r0, r1, memory r0, r1
    ktsim("sensor", "set", "0", "0", "100", "0", "135", "0", "200", "0", "0", "0", "0", "0")
    with kt.open() as board:
        values = board.sensors()
    assert values.fpga_temp == pytest.approx(65.066)
    assert values.r0_fan_speed == 2354 and isinstance(values.r0_fan_speed, int)
    assert values.r0_pkg_temp == pytest.approx(33.4088, abs=1e-4)
    assert set(values.temperatures()) == {"fpga", "lm80", "r0_package", "r1_package",
                                          "r0_board", "r1_board", "r0_memory", "r1_memory"}


def test_gamma_and_custom_modes_round_trip():
    mode = kt.VideoTiming(1688, 1280, 1328, 112, 1, 1066, 1024, 1025, 3, 1, 108000, 0)
    with kt.open() as board:
        board.set_gamma(kt.VideoOut.SECONDARY, 2.2, 1.0, 0.5)
        board.custom_modes = [mode]
        gamma = board.gamma(kt.VideoOut.SECONDARY)
        modes = board.custom_modes
    assert (gamma.red, gamma.green, gamma.blue) == pytest.approx((2.2, 1.0, 0.5))
    assert len(modes) == 1 and modes[0].h_display == 1280 and modes[0].v_refresh == 60
    assert kt.VideoTiming.from_dict(mode.to_dict()) == mode


@pytest.mark.parametrize("text, mode", [
    ("1280x1024@60", kt.SystemVideoMode(1280, 1024, 60)),
    ("800X600@75", kt.SystemVideoMode(800, 600, 75)),
    ("1280x1024", None), ("1280@60", None), ("axb@c", None),
])
def test_desktop_mode_text(text, mode):
    if mode is None:
        with pytest.raises(ValueError):
            kt.SystemVideoMode.parse(text)
    else:
        assert kt.SystemVideoMode.parse(text) == mode and str(mode) == text.lower()


# Vertical sync alignment: (driver status, fault, what the method answers).
ALIGNS = [
    (0, None, True),
    (7, None, False),  # a non-zero status is an answer, not an error
    (0, "escape=0x6000060:0x80000039:fail", kt.InvalidParameter),
]


@pytest.mark.parametrize("status, fault, answer", ALIGNS)
def test_vertical_sync_align(status, fault, answer):
    ktsim("driver", "set", "0", "verticalSyncAlignStatus", str(status))
    if fault:
        ktsim("fault", "on", fault)
    with kt.open() as board:
        if isinstance(answer, bool):
            assert board.vertical_sync_align() is answer
        else:
            with pytest.raises(answer):
                board.vertical_sync_align()


def stub():
    """The functions (name: number of parameters) and constants of _zant.pyi."""
    import ast
    path = os.path.join(os.path.dirname(__file__), "..", "..", "python", "_zant.pyi")
    tree = ast.parse(open(path).read())
    functions = {node.name: len(node.args.posonlyargs) + len(node.args.args)
                 for node in tree.body if isinstance(node, ast.FunctionDef)}
    constants = {node.target.id for node in tree.body
                 if isinstance(node, ast.AnnAssign) and node.target.id.startswith("ZANT_")}
    return functions, constants


def test_the_stubs_declare_what_the_module_offers():
    functions, constants = stub()
    assert functions == dict(all_functions())
    assert constants == {name for name, _ in CONSTANTS}
    assert set(functions) | constants == {n for n in dir(_zant) if not n.startswith("__")}


def test_every_exported_name_resolves():
    for name in kt.__all__:
        assert hasattr(kt, name), name
    assert set(kt.__all__) <= set(dir(kt))
    with pytest.raises(AttributeError, match="no attribute 'Bogus'"):
        kt.Bogus


# What the package loads, beyond what the interpreter loads by itself:
# (code run, modules it must load, modules it must leave alone).
HEAVY = ("dataclasses", "inspect", "typing", "argparse", "socket", "datetime", "shutil",
         "csv", "textwrap", "kt.records")
LOADS = [
    ("import kt", ("kt",), ("_zant", "enum", "kt.board", *HEAVY)),
    ("import kt; kt.open", ("_zant", "kt.board", "kt.enums"), HEAVY),
    ("from kt.ktstat import main; main(['--json'])", ("json", "kt.status"), HEAVY),
    ("from kt.ktstat import main; main([])", ("kt.status",), ("json", *HEAVY)),
    ("from kt.ktstat import main; main(['--query', 'board.chips'])", ("argparse", "csv"),
     ("shutil", "dataclasses", "typing", "kt.records")),
    ("import kt; kt.VideoTiming", ("kt.records", "dataclasses"), ("kt.board",)),
    ("import kt; kt.open().current_timing", ("kt.records",), ()),
]


def loaded(code):
    """The modules a fresh interpreter has loaded after running `code`."""
    done = subprocess.run(
        [sys.executable, "-c", f"{code}\nimport sys; sys.stderr.write(' '.join(sys.modules))"],
        capture_output=True, text=True, check=True)
    return set(done.stderr.split())


@pytest.mark.parametrize("code, loads, spares", LOADS, ids=[entry[0] for entry in LOADS])
def test_modules_load_when_first_used(code, loads, spares):
    modules = loaded(code) - loaded("pass")
    assert set(loads) <= modules
    assert not modules & set(spares)
