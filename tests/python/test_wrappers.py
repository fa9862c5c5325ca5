"""The function wrappers: argument conversion and order, container
arguments, result shapes, and the answer places."""
import pytest

import _zant
from conftest import needs
from zant_names import WRAPPERS

TIMING_KEYS = ["hTotal", "hDisplay", "hSyncStart", "hSyncWidth", "hPolarity", "vTotal",
               "vDisplay", "vSyncStart", "vSyncWidth", "vPolarity", "pixelClock", "vRefresh"]
FAN_TEMP_KEYS = ["FPGATemp", "LM80Temp", "r0FanSpeed", "r1FanSpeed", "r0PkgTemp", "r1PkgTemp",
                 "r0BrdTemp", "r1BrdTemp", "r0MemTemp", "r1MemTemp"]
IDENTITY = [1.0 if i % 5 == 0 else 0.0 for i in range(16)]


def timing(**fields):
    values = dict.fromkeys(TIMING_KEYS, 0)
    values.update(fields)
    return values


MODE_1280 = timing(hTotal=1688, hDisplay=1280, hSyncStart=1328, hSyncWidth=112, hPolarity=1,
                   vTotal=1066, vDisplay=1024, vSyncStart=1025, vSyncWidth=3, vPolarity=1,
                   pixelClock=108000, vRefresh=60)


# --- formats ----------------------------------------------------------------

@pytest.mark.parametrize("name,codes", [row for row in WRAPPERS if row[1]])
def test_a_wrong_argument_count_names_the_function(name, codes):
    function = getattr(_zant, name, None)
    if function is None:
        pytest.skip("not in this build")
    with pytest.raises(TypeError, match=rf"^{name}\(\) takes exactly {len(codes)} argument"):
        function(*([None] * (len(codes) + 1)))


def test_init_takes_no_arguments_and_init_display_one_string():
    with pytest.raises(TypeError, match=r"^zantInit\(\) takes exactly 0 arguments \(1 given\)"):
        _zant.zantInit(None)
    with pytest.raises(TypeError):
        _zant.zantInitDisplay(5)
    with pytest.raises(ValueError):
        _zant.zantInitDisplay("a\0b")


def test_keyword_arguments_are_not_taken(ctx):
    with pytest.raises(TypeError):
        _zant.zantGetNumChips(context=ctx)


# --- contexts ---------------------------------------------------------------

def test_init_without_a_board_gives_none(preset):
    preset("no-board")
    assert _zant.zantInit() is None
    assert _zant.zantInitDisplay("\\\\.\\DISPLAY1") is None


def test_init_display_ignores_the_name():
    context = _zant.zantInitDisplay("no such display")
    assert _zant.zantGetDeviceId(context) == (0, 0x508)
    _zant.zantTakedown(context)


# --- result shapes ----------------------------------------------------------

def test_one_output_gives_a_pair_and_three_give_a_quadruple(ctx):
    code, chips = _zant.zantGetNumChips(ctx)
    assert (code, chips) == (0, 4)
    version = _zant.zantGetDriverVersion(ctx)
    assert type(version) is tuple and len(version) == 4 and version[0] == 0
    assert all(type(value) is int for value in version)


@pytest.mark.parametrize("preset_name,device_id,chips", [("710d-64", 0x501, 2),
                                                        ("725q", 0x50A, 4)])
def test_outputs_follow_the_board(preset, preset_name, device_id, chips):
    preset(preset_name)
    context = _zant.zantInit()
    assert _zant.zantGetDeviceId(context) == (0, device_id)
    assert _zant.zantGetNumChips(context) == (0, chips)
    _zant.zantTakedown(context)


@needs("zantSetGenlockMode", "zantGetGenlockMode", "zantGetSpatialTile")
def test_codes_and_tuples(ctx):
    assert _zant.zantSetGenlockMode(ctx, 7) == _zant.ZANT_INVALID_PARAMETER
    result = _zant.zantGetGenlockMode(ctx)
    assert type(result) is tuple and len(result) == 2 and result[0] == 0
    result = _zant.zantGetSpatialTile(ctx)
    assert type(result) is tuple and len(result) == 5


@pytest.mark.parametrize("name,args,outputs", [
    ("zantGetGenlockMode", (), (0,)),
    ("zantGetSpatialTile", (), (0, 0, 0, 0)),
    ("zantGetExtMSAASamplePos", (0,), (0.0, 0.0)),
    ("zantGetPreMatrix", (0,), ([0.0] * 16,)),
    ("zantGetIntMSAASamplePositions", (0,), ([0] * 6,)),
    ("zantGetCurrentVideoTiming", (), (dict.fromkeys(TIMING_KEYS, 0),)),
    ("zantGetFanTempValues", (0,), ({key: 0 if key.endswith("FanSpeed") else 0.0
                                     for key in FAN_TEMP_KEYS},)),
])
def test_the_outputs_of_a_failed_call_are_zero(preset, name, args, outputs):
    function = getattr(_zant, name, None)
    if function is None:
        pytest.skip("not in this build")
    preset("radeon-9800pro")  # a stock adapter refuses board functions
    context = _zant.zantInit()
    assert function(context, *args) == (_zant.ZANT_FUNCTION_NOT_SUPPORTED, *outputs)
    _zant.zantTakedown(context)


# --- integer arguments ------------------------------------------------------

@needs("zantSetSwapInterval", "zantGetSwapInterval")
@pytest.mark.parametrize("given,received", [(3, 3), (3.9, 3), (True, 1), (-1, -1), (16, 16)])
def test_integer_arguments_are_converted_to_32_bits(ctx, given, received):
    assert _zant.zantSetSwapInterval(ctx, given) == 0
    assert _zant.zantGetSwapInterval(ctx) == (0, received)


@needs("zantSetSwapInterval", "zantGetSwapInterval")
@pytest.mark.parametrize("given,error", [("1", TypeError), (None, TypeError), ([1], TypeError),
                                         (2**31, OverflowError), (-2**31 - 1, OverflowError),
                                         (float("inf"), OverflowError)])
def test_a_bad_integer_fails_before_the_library(ctx, given, error):
    assert _zant.zantSetSwapInterval(ctx, 5) == 0
    with pytest.raises(error):
        _zant.zantSetSwapInterval(ctx, given)
    assert _zant.zantGetSwapInterval(ctx) == (0, 5)


@needs("zantSetMasterDCMsInput", "zantSetGenlockMode")
def test_parsed_codes_are_converted_before_the_context():
    with pytest.raises(TypeError) as parsed_first:
        _zant.zantSetMasterDCMsInput(5, "x")
    assert str(parsed_first.value) != "Expected a pointer"
    with pytest.raises(TypeError, match="^Expected a pointer$"):
        _zant.zantSetGenlockMode(5, "x")


@needs("zantSetVideoDelay")
def test_the_context_is_converted_before_the_integers():
    with pytest.raises(TypeError, match="^Expected a pointer$"):
        _zant.zantSetVideoDelay(None, "x", 2**40)


@needs("zantSetGammaValues", "zantGetGammaValues")
def test_float_arguments_travel_in_single_precision(ctx):
    assert _zant.zantSetGammaValues(ctx, 0, 1.1, 2, 0.5) == 0
    code, red, green, blue = _zant.zantGetGammaValues(ctx, 0)
    assert code == 0
    assert (green, blue) == (2.0, 0.5)
    assert red != 1.1 and abs(red - 1.1) < 1e-6  # the float's own digits, widened exactly
    with pytest.raises(TypeError):
        _zant.zantSetGammaValues(ctx, 0, "1", 1, 1)


# --- matrix lists -----------------------------------------------------------

@needs("zantSetPreMatrix", "zantGetPreMatrix")
def test_matrix_list_round_trip(ctx):
    matrix = [float(i) / 4 for i in range(16)]
    assert _zant.zantSetPreMatrix(ctx, 0, matrix) == 0
    assert _zant.zantGetPreMatrix(ctx, 0) == (0, matrix)
    assert _zant.zantSetPreMatrix(ctx, 1, list(range(16))) == 0
    code, values = _zant.zantGetPreMatrix(ctx, 1)
    assert values == [float(i) for i in range(16)] and all(type(v) is float for v in values)


@needs("zantSetPreMatrix", "zantGetPreMatrix")
def test_matrix_values_beyond_single_precision_become_infinities(ctx):
    matrix = [1e300, -1e300, 1e-300] + [0.0] * 13
    assert _zant.zantSetPreMatrix(ctx, 2, matrix) == 0
    assert _zant.zantGetPreMatrix(ctx, 2)[1][:3] == [float("inf"), float("-inf"), 0.0]


@needs("zantSetPostMatrix", "zantGetPostMatrix")
@pytest.mark.parametrize("matrix,error,text", [
    (tuple(range(16)), TypeError, "^not a list$"),
    ("x" * 16, TypeError, "^not a list$"),
    (list(range(15)), TypeError, "^must be 16 value list$"),
    (list(range(17)), TypeError, "^must be 16 value list$"),
    (list(range(15)) + ["x"], TypeError, "real number"),
    (list(range(15)) + [None], TypeError, "real number"),
    (list(range(15)) + [2**1024], OverflowError, ""),
])
def test_a_bad_matrix_list_fails_before_the_library(ctx, matrix, error, text):
    with pytest.raises(error, match=text):
        _zant.zantSetPostMatrix(ctx, 0, matrix)
    assert _zant.zantGetPostMatrix(ctx, 0) == (0, IDENTITY)


class ShrinksList:
    """A number whose conversion empties the list being converted."""

    def __init__(self, target):
        self.target = target

    def __float__(self):
        self.target.clear()
        return 1.0


@needs("zantSetPreMatrix", "zantGetPreMatrix")
def test_a_list_changed_during_its_conversion_is_read_safely(ctx):
    matrix = [0.0] * 16
    matrix[3] = ShrinksList(matrix)
    assert _zant.zantSetPreMatrix(ctx, 0, matrix) == 0
    assert _zant.zantGetPreMatrix(ctx, 0)[1][3] == 1.0


# --- position lists ---------------------------------------------------------

@needs("zantSetIntMSAASamplePositions", "zantGetIntMSAASamplePositions")
def test_positions_are_unsigned_32_bit_values(ctx):
    given = [-1, 4294967295, 2**31, -2**31, 0, True]
    assert _zant.zantSetIntMSAASamplePositions(ctx, 0, given) == 0
    assert _zant.zantGetIntMSAASamplePositions(ctx, 0) == (
        0, [4294967295, 4294967295, 2**31, 2**31, 0, 1])


@needs("zantSetIntMSAASamplePositions", "zantGetIntMSAASamplePositions")
@pytest.mark.parametrize("positions,error,text", [
    ((1, 2, 3, 4, 5, 6), TypeError, "^not a list$"),
    ([1, 2, 3, 4, 5], TypeError, "^must be a 6 integer list$"),
    ([1, 2, 3, 4, 5, "6"], TypeError, "^items in list must be integers$"),
    ([1, 2, 3, 4, 5, 6.0], TypeError, "^items in list must be integers$"),
    ([1, 2, 3, 4, 5, -4294967296], OverflowError, ""),
    ([1, 2, 3, 4, 5, -2**31 - 1], OverflowError, ""),
    ([1, 2, 3, 4, 5, 2**32], OverflowError, ""),
    ([1, 2, 3, 4, 5, 2**70], OverflowError, ""),
])
def test_a_bad_position_list_fails_before_the_library(ctx, positions, error, text):
    before = _zant.zantGetIntMSAASamplePositions(ctx, 0)
    with pytest.raises(error, match=text):
        _zant.zantSetIntMSAASamplePositions(ctx, 0, positions)
    assert _zant.zantGetIntMSAASamplePositions(ctx, 0) == before


# --- mode lists -------------------------------------------------------------

@needs("zantSetCustomVideoModes", "zantGetCustomVideoModes", "zantGetCurrentVideoTiming")
def test_mode_lists_round_trip_with_the_timing_dictionary_keys(ctx):
    code, current = _zant.zantGetCurrentVideoTiming(ctx)
    assert code == 0 and list(current) == TIMING_KEYS
    assert _zant.zantSetCustomVideoModes(ctx, [MODE_1280, current]) == 0
    code, modes = _zant.zantGetCustomVideoModes(ctx)
    assert code == 0 and [list(mode) for mode in modes] == [TIMING_KEYS] * 2
    assert modes[0]["hTotal"] == 1688 and modes[0]["vRefresh"] == 60
    assert _zant.zantSetCustomVideoModes(ctx, []) == 0
    assert _zant.zantGetCustomVideoModes(ctx) == (0, [])


@needs("zantSetCustomVideoModes", "zantGetCustomVideoModes")
def test_an_end_record_ends_the_mode_list_early(ctx):
    assert _zant.zantSetCustomVideoModes(ctx, [MODE_1280, timing(), MODE_1280]) == 0
    assert len(_zant.zantGetCustomVideoModes(ctx)[1]) == 1


@needs("zantSetCustomVideoModes", "zantGetCustomVideoModes")
@pytest.mark.parametrize("modes,error,text", [
    ((MODE_1280,), TypeError, "^not a list$"),
    ([MODE_1280, 1], TypeError, "^list must contain dictionaries$"),
    ([{k: v for k, v in MODE_1280.items() if k != "vRefresh"}], KeyError, "vRefresh"),
    ([dict(MODE_1280, hDisplay="1280")], TypeError, ""),
    ([dict(MODE_1280, pixelClock=2**32)], OverflowError, ""),
])
def test_a_bad_mode_list_fails_before_the_library(ctx, modes, error, text):
    assert _zant.zantSetCustomVideoModes(ctx, [MODE_1280]) == 0
    with pytest.raises(error, match=text):
        _zant.zantSetCustomVideoModes(ctx, modes)
    assert len(_zant.zantGetCustomVideoModes(ctx)[1]) == 1


@needs("zantGetSystemVideoModeList")
def test_the_system_mode_list_holds_mode_dictionaries(ctx):
    code, modes = _zant.zantGetSystemVideoModeList(ctx, 0)
    assert code == 0 and modes
    assert all(list(mode) == ["width", "height", "refresh"] for mode in modes)
    assert _zant.zantGetSystemVideoModeList(ctx, 7) == (1, [])


# --- dictionaries -----------------------------------------------------------

@needs("zantGetFanTempValues")
def test_the_fan_and_temperature_dictionary(ctx):
    code, values = _zant.zantGetFanTempValues(ctx, 0)
    assert code == 0 and list(values) == FAN_TEMP_KEYS
    for key, value in values.items():
        assert type(value) is (int if key.endswith("FanSpeed") else float), key


# --- answer places ----------------------------------------------------------

@needs("zantVerticalSyncAlign")
@pytest.mark.parametrize("place", [None, "NULL"])
def test_vertical_sync_align_answers_in_its_own_place(ctx, place):
    code, status = _zant.zantVerticalSyncAlign(ctx, place)
    assert code in (0, 4) and type(status) is int


@needs("zantSetMatricesSameAsChip", "zantGetMatricesSameAsChip")
def test_matrices_same_as_chip_answers_in_its_own_place(ctx):
    assert _zant.zantSetMatricesSameAsChip(ctx, 1, 3) == 0
    assert _zant.zantGetMatricesSameAsChip(ctx, 1, None) == (0, 3)
    assert _zant.zantGetMatricesSameAsChip(ctx, 9, "NULL") == (1, 0)


@needs("zantVerticalSyncAlign", "zantGetMatricesSameAsChip")
def test_a_typed_answer_place_must_be_null(ctx):
    timing_ = _zant.new_ZantVideoTiming()
    digits = timing_[1:17]
    for place in ("_" + digits + "_p_long", "_efbeadde00000000_p_long", timing_, 5):
        with pytest.raises(TypeError, match="^Type error. Expected _p_long$"):
            _zant.zantVerticalSyncAlign(ctx, place)
    with pytest.raises(TypeError, match="^Type error. Expected _p_unsigned_long$"):
        _zant.zantGetMatricesSameAsChip(ctx, 0, "_" + digits + "_p_unsigned_long")
    _zant.delete_ZantVideoTiming(timing_)
