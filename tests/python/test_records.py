"""Records in native memory: constructors, accessors, destructors."""
import pytest

import _zant
from zant_names import RECORD_FIELDS


@pytest.fixture(params=list(RECORD_FIELDS))
def record(request):
    name = request.param
    pointer = getattr(_zant, "new_" + name)()
    yield name, pointer
    getattr(_zant, "delete_" + name)(pointer)


def accessors(record_name, field):
    prefix = f"{record_name}_{field}"
    return getattr(_zant, prefix + "_set"), getattr(_zant, prefix + "_get")


def test_a_new_record_reads_zero_in_every_field(record):
    name, pointer = record
    for field, kind in RECORD_FIELDS[name]:
        value = accessors(name, field)[1](pointer)
        assert value == 0 and type(value) is kind, field


def test_every_field_keeps_its_own_value(record):
    name, pointer = record
    fields = RECORD_FIELDS[name]
    for index, (field, kind) in enumerate(fields):
        accessors(name, field)[0](pointer, kind(100 + index))
    for index, (field, kind) in enumerate(fields):
        assert accessors(name, field)[1](pointer) == kind(100 + index), field


@pytest.mark.parametrize("record_name,field", [("ZantVideoTiming", "hTotal"),
                                               ("ZantSystemVideoMode", "refresh"),
                                               ("ZantFanTempValues", "r1FanSpeed")])
@pytest.mark.parametrize("value", [1688, -1, 2**31 - 1, -2**31, 0])
def test_integer_fields_hold_signed_32_bit_values(record_name, field, value):
    pointer = getattr(_zant, "new_" + record_name)()
    set_, get = accessors(record_name, field)
    set_(pointer, value)
    assert get(pointer) == value
    getattr(_zant, "delete_" + record_name)(pointer)


@pytest.mark.parametrize("record_name,field", [("ZantVideoTiming", "vRefresh"),
                                               ("ZantSystemVideoMode", "width"),
                                               ("ZantFanTempValues", "r0FanSpeed")])
@pytest.mark.parametrize("value", [2**31, -2**31 - 1, 2**64])
def test_integer_fields_refuse_values_beyond_32_bits(record_name, field, value):
    pointer = getattr(_zant, "new_" + record_name)()
    set_, get = accessors(record_name, field)
    set_(pointer, 12)
    with pytest.raises(OverflowError):
        set_(pointer, value)
    assert get(pointer) == 12
    getattr(_zant, "delete_" + record_name)(pointer)


def test_a_float_field_takes_integers_and_reads_back_floats():
    values = _zant.new_ZantFanTempValues()
    _zant.ZantFanTempValues_FPGATemp_set(values, 45)
    assert _zant.ZantFanTempValues_FPGATemp_get(values) == 45.0
    assert type(_zant.ZantFanTempValues_FPGATemp_get(values)) is float
    _zant.ZantFanTempValues_r0MemTemp_set(values, 0.1)
    assert _zant.ZantFanTempValues_r0MemTemp_get(values) == 0.1  # a double, not narrowed
    _zant.delete_ZantFanTempValues(values)


def test_a_timing_field_takes_floats_cut_toward_zero():
    timing = _zant.new_ZantVideoTiming()
    _zant.ZantVideoTiming_pixelClock_set(timing, 108000.9)
    assert _zant.ZantVideoTiming_pixelClock_get(timing) == 108000
    _zant.ZantVideoTiming_pixelClock_set(timing, -1.9)
    assert _zant.ZantVideoTiming_pixelClock_get(timing) == -1
    _zant.delete_ZantVideoTiming(timing)


def test_vrefresh_is_stored_as_given():
    timing = _zant.new_ZantVideoTiming()
    for field, value in (("pixelClock", 108000), ("hTotal", 1688), ("vTotal", 1066),
                         ("vRefresh", 75)):
        accessors("ZantVideoTiming", field)[0](timing, value)
    assert _zant.ZantVideoTiming_vRefresh_get(timing) == 75
    _zant.delete_ZantVideoTiming(timing)


def test_a_fan_temp_setter_converts_the_value_before_the_record():
    timing = _zant.new_ZantVideoTiming()
    with pytest.raises(TypeError, match="must be real number"):
        _zant.ZantFanTempValues_FPGATemp_set(timing, "x")
    with pytest.raises(TypeError, match="Type error. Expected _p_ZantFanTempValues"):
        _zant.ZantFanTempValues_FPGATemp_set(timing, 1.0)
    with pytest.raises(TypeError, match="integer"):
        _zant.ZantFanTempValues_r0FanSpeed_set(timing, 1.5)
    _zant.delete_ZantVideoTiming(timing)


def test_a_timing_setter_decodes_the_record_before_the_value():
    mode = _zant.new_ZantSystemVideoMode()
    with pytest.raises(TypeError, match="Type error. Expected _p_ZantVideoTiming"):
        _zant.ZantVideoTiming_hTotal_set(mode, "x")
    timing = _zant.new_ZantVideoTiming()
    with pytest.raises(TypeError, match="str"):
        _zant.ZantVideoTiming_hTotal_set(timing, "x")
    assert _zant.ZantVideoTiming_hTotal_get(timing) == 0
    _zant.delete_ZantVideoTiming(timing)
    _zant.delete_ZantSystemVideoMode(mode)


@pytest.mark.parametrize("null", [None, "NULL"])
def test_a_null_record_stores_nothing_and_reads_none(null):
    assert _zant.ZantVideoTiming_hTotal_set(null, 5) is None
    assert _zant.ZantFanTempValues_FPGATemp_set(null, 5.0) is None
    assert _zant.ZantFanTempValues_r0FanSpeed_set(null, 5) is None
    assert _zant.ZantSystemVideoMode_width_get(null) is None
    assert _zant.delete_ZantSystemVideoMode(null) is None


@pytest.mark.parametrize("call,name", [
    (lambda: _zant.new_ZantSystemVideoMode(1), "new_ZantSystemVideoMode"),
    (lambda: _zant.delete_ZantVideoTiming(), "delete_ZantVideoTiming"),
    (lambda: _zant.ZantVideoTiming_hTotal_get(), "ZantVideoTiming_hTotal_get"),
    (lambda: _zant.ZantVideoTiming_hTotal_set("NULL"), "ZantVideoTiming_hTotal_set"),
    (lambda: _zant.ZantFanTempValues_FPGATemp_set("NULL", 1.0, 2.0),
     "ZantFanTempValues_FPGATemp_set"),
    (lambda: _zant.ZantFanTempValues_r0FanSpeed_set("NULL"), "ZantFanTempValues_r0FanSpeed_set"),
])
def test_argument_count_errors_name_the_function(call, name):
    with pytest.raises(TypeError, match=rf"^{name}\(\) takes"):
        call()


def test_records_are_distinct():
    first, second = _zant.new_ZantVideoTiming(), _zant.new_ZantVideoTiming()
    assert first != second
    _zant.ZantVideoTiming_hTotal_set(first, 1)
    _zant.ZantVideoTiming_hTotal_set(second, 2)
    assert _zant.ZantVideoTiming_hTotal_get(first) == 1
    _zant.delete_ZantVideoTiming(first)
    assert _zant.ZantVideoTiming_hTotal_get(second) == 2
    _zant.delete_ZantVideoTiming(second)
