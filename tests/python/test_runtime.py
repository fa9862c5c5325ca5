"""The binding runtime: module contents, pointer strings, wrapper classes and
the checks that keep stale or forged pointers away from memory."""
import re
import subprocess
import sys
import textwrap

import pytest

import _zant
from zant_names import CONSTANTS, all_functions

# Two digits for every byte of a pointer: 16 in a 64-bit build, 8 in a 32-bit one.
POINTER_DIGITS = 16 if sys.maxsize > 2**32 else 8
TIMING = "_p_ZantVideoTiming"


def split(pointer):
    """A pointer string as (digits, type name)."""
    return pointer[1:1 + POINTER_DIGITS], pointer[1 + POINTER_DIGITS:]


@pytest.fixture
def timing():
    record = _zant.new_ZantVideoTiming()
    yield record
    try:
        _zant.delete_ZantVideoTiming(record)
    except TypeError:
        pass  # deleted by the test


def run_isolated(code):
    """Runs `code` in a fresh interpreter (for process-wide state such as
    registered classes) and returns its standard output."""
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code)],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done.stdout


# --- module contents --------------------------------------------------------

def test_the_module_has_the_functions_in_method_table_order():
    functions = [name for name, value in vars(_zant).items() if callable(value)]
    assert functions == [name for name, _ in all_functions()]
    assert len(functions) == 188


def test_the_module_has_the_constants_with_their_values_and_kinds():
    constants = {name: value for name, value in vars(_zant).items() if name.startswith("ZANT_")}
    assert list(constants) == [name for name, _ in CONSTANTS]
    for name, value in CONSTANTS:
        assert constants[name] == value, name
        expected = float if name in ("ZANT_MIN_GAMMA_VALUE", "ZANT_MAX_GAMMA_VALUE") else int
        assert type(constants[name]) is expected, name


def test_the_module_offers_functions_and_constants_only():
    others = [name for name in vars(_zant)
              if not name.startswith("__") and not name.startswith("ZANT_")
              and not callable(getattr(_zant, name))]
    assert others == []


# --- pointer strings --------------------------------------------------------

def test_a_pointer_string_has_every_byte_in_lower_case_then_the_type(timing, ctx):
    assert re.fullmatch(r"_[0-9a-f]{%d}_p_ZantVideoTiming" % POINTER_DIGITS, timing)
    assert re.fullmatch(r"_[0-9a-f]{%d}_ZantContext" % POINTER_DIGITS, ctx)
    digits, _ = split(timing)
    address = int.from_bytes(bytes.fromhex(digits), "little")  # memory order
    assert address != 0 and address % 8 == 0


def test_a_pointer_string_decodes_to_its_record(timing):
    _zant.ZantVideoTiming_hTotal_set(timing, 1688)
    copy = "".join(list(timing))  # an equal string, not the same object
    assert copy is not timing
    assert _zant.ZantVideoTiming_hTotal_get(copy) == 1688


@pytest.mark.parametrize("text", ["NULL", None])
def test_null_is_accepted_by_a_record_parameter(text):
    assert _zant.ZantVideoTiming_hTotal_set(text, 5) is None
    assert _zant.ZantVideoTiming_hTotal_get(text) is None
    assert _zant.delete_ZantVideoTiming(text) is None


@pytest.mark.parametrize("text", ["null", "_NULL", "NULL ", "", "_", "_0123abcd",
                                  "x" * 40, "_" + "0" * 15])
def test_other_texts_are_no_pointer(text):
    with pytest.raises(TypeError, match=f"^Type error. Expected {TIMING}$"):
        _zant.ZantVideoTiming_hTotal_get(text)


def test_a_string_shorter_than_a_pointer_is_refused_also_untyped():
    with pytest.raises(TypeError, match="^Expected a pointer$"):
        _zant.zantGetDeviceId("_abc")


def decoded(digits):
    """The address that pointer digits name: each byte assembled in one
    accumulator that a non-digit character leaves as it is."""
    accumulator, address = 0, bytearray()
    for high, low in zip(digits[0::2], digits[1::2]):
        if high in "0123456789abcdef":
            accumulator = int(high, 16) << 4
        if low in "0123456789abcdef":
            accumulator |= int(low, 16)
        address.append(accumulator)
    return int.from_bytes(address, "little")


def test_upper_case_digits_name_another_pointer():
    records = [_zant.new_ZantVideoTiming() for _ in range(64)]
    live = {decoded(split(r)[0]) for r in records}
    # A record with a letter among its digits, whose upper-cased digits name
    # an address where no record lives.
    lettered = next(r for r in records if decoded(split(r)[0].upper()) not in live)
    digits, name = split(lettered)
    with pytest.raises(TypeError, match=TIMING):
        _zant.ZantVideoTiming_hTotal_get("_" + digits.upper() + name)
    assert _zant.ZantVideoTiming_hTotal_get(lettered) == 0
    for record in records:
        _zant.delete_ZantVideoTiming(record)


@pytest.mark.skipif(POINTER_DIGITS != 16, reason="needs the 00 top bytes of a 64-bit address")
def test_a_character_that_is_no_digit_keeps_the_accumulator(timing):
    # The most significant bytes of a user-space address are 00 and come last.
    # A non-digit in either position of such a byte keeps the accumulator at
    # the previous byte's 00, so the same pointer results.
    digits, name = split(timing)
    top = max(i for i, byte in enumerate(bytes.fromhex(digits)) if byte != 0)
    assert top <= 5
    _zant.ZantVideoTiming_hTotal_set(timing, 7)
    for last in ("A0", "0z", "gG"):
        assert _zant.ZantVideoTiming_hTotal_get("_" + digits[:-2] + last + name) == 7
    # After the highest non-zero byte the kept value is that byte: another pointer.
    forged = digits[:2 * top + 2] + "zz" + digits[2 * top + 4:]
    with pytest.raises(TypeError, match=TIMING):
        _zant.ZantVideoTiming_hTotal_get("_" + forged + name)


@pytest.mark.parametrize("pair", ["A0", "0z", "gG"])
def test_a_pair_with_a_non_digit_names_what_the_accumulator_kept(timing, pair):
    # Every byte of the address in turn: the pointer named is the one that the
    # kept accumulator gives, the record's own where that is its address,
    # else none, whatever the processor's addresses look like.
    digits, name = split(timing)
    _zant.ZantVideoTiming_hTotal_set(timing, 7)
    for byte in range(POINTER_DIGITS // 2):
        changed = digits[:2 * byte] + pair + digits[2 * byte + 2:]
        if decoded(changed) == decoded(digits):
            assert _zant.ZantVideoTiming_hTotal_get("_" + changed + name) == 7, changed
        else:
            with pytest.raises(TypeError, match=TIMING):
                _zant.ZantVideoTiming_hTotal_get("_" + changed + name)


@pytest.mark.parametrize("suffix", ["x", " ", "_p_ZantVideoTiming"])
def test_anything_after_the_type_name_is_refused(timing, suffix):
    with pytest.raises(TypeError, match=f"^Type error. Expected {TIMING}$"):
        _zant.ZantVideoTiming_hTotal_get(timing + suffix)


def test_a_pointer_of_another_type_is_refused():
    mode = _zant.new_ZantSystemVideoMode()
    with pytest.raises(TypeError, match=f"^Type error. Expected {TIMING}$"):
        _zant.ZantVideoTiming_hTotal_get(mode)
    digits, _ = split(mode)
    # Its address with the right type name: named right, but no timing lives there.
    with pytest.raises(TypeError, match=f"^Type error. Expected {TIMING}$"):
        _zant.ZantVideoTiming_hTotal_get("_" + digits + TIMING)
    _zant.delete_ZantSystemVideoMode(mode)


class Holder:
    def __init__(self, this):
        self.this = this


class Text(str):
    pass


def test_an_object_whose_this_holds_a_pointer_string_stands_for_it(timing, ctx):
    _zant.ZantVideoTiming_vTotal_set(Holder(timing), 1066)
    assert _zant.ZantVideoTiming_vTotal_get(Holder(Text(timing))) == 1066
    assert _zant.ZantVideoTiming_vTotal_get(Text(timing)) == 1066
    assert _zant.zantGetDeviceId(Holder(ctx)) == (0, 0x508)


@pytest.mark.parametrize("value", [object(), Holder(5), Holder(None), 5, 1.5, b"NULL", ["NULL"]])
def test_objects_without_a_pointer_give_the_type_error_not_an_attribute_error(value):
    with pytest.raises(TypeError, match=f"^Type error. Expected {TIMING}$"):
        _zant.ZantVideoTiming_hTotal_get(value)


class BrokenThis:
    @property
    def this(self):
        raise RuntimeError("broken")


def test_an_error_while_looking_up_this_becomes_the_type_error():
    with pytest.raises(TypeError, match=f"^Type error. Expected {TIMING}$"):
        _zant.ZantVideoTiming_hTotal_get(BrokenThis())


# --- contexts ---------------------------------------------------------------

def test_a_context_with_another_type_name_is_still_that_context(ctx):
    digits, _ = split(ctx)
    assert _zant.zantGetDeviceId("_" + digits + "_anything") == (0, 0x508)
    assert _zant.zantGetDeviceId("_" + digits) == (0, 0x508)


@pytest.mark.parametrize("value", [5, 2.0, None, "NULL", "null", object(), "_" + "0" * 16])
def test_no_context_is_expected_a_pointer(value):
    with pytest.raises(TypeError, match="^Expected a pointer$"):
        _zant.zantGetNumChips(value)


def test_a_record_is_no_context(timing):
    digits, _ = split(timing)
    with pytest.raises(TypeError, match="^Expected a pointer$"):
        _zant.zantGetNumChips("_" + digits + "_ZantContext")


def test_a_context_after_takedown_is_refused(ctx):
    assert _zant.zantTakedown(ctx) is None
    with pytest.raises(TypeError, match="^Expected a pointer$"):
        _zant.zantGetNumChips(ctx)
    with pytest.raises(TypeError, match="^Expected a pointer$"):
        _zant.zantTakedown(ctx)


class Converts:
    """A number whose conversion first runs `action` (script code that the
    module runs while it converts the arguments of a call)."""

    def __init__(self, action, value=1):
        self.action, self.value = action, value

    def __index__(self):
        self.action()
        return self.value

    def __float__(self):
        self.action()
        return float(self.value)


@pytest.mark.parametrize("call", [
    lambda ctx, n: _zant.zantSetSwapInterval(ctx, n),
    lambda ctx, n: _zant.zantSetPreMatrix(ctx, 0, [1.0] * 15 + [n]),
], ids=["integer", "matrix"])
def test_a_context_taken_down_while_the_arguments_convert_is_refused(ctx, call):
    with pytest.raises(TypeError, match="^Expected a pointer$"):
        call(ctx, Converts(lambda: _zant.zantTakedown(ctx)))


def test_takedown_of_no_context_does_nothing():
    assert _zant.zantTakedown(None) is None
    assert _zant.zantTakedown("NULL") is None


def test_contexts_are_independent():
    first, second = _zant.zantInit(), _zant.zantInitDisplay("\\\\.\\DISPLAY1")
    assert first != second
    _zant.zantTakedown(first)
    assert _zant.zantGetNumChips(second) == (0, 4)
    _zant.zantTakedown(second)


# --- stale and forged records -----------------------------------------------

def test_a_record_after_delete_is_refused(timing):
    assert _zant.delete_ZantVideoTiming(timing) is None
    for use in (lambda: _zant.ZantVideoTiming_hTotal_get(timing),
                lambda: _zant.ZantVideoTiming_hTotal_set(timing, 1),
                lambda: _zant.delete_ZantVideoTiming(timing)):
        with pytest.raises(TypeError, match=f"^Type error. Expected {TIMING}$"):
            use()


def test_a_record_deleted_while_its_value_converts_is_refused(timing):
    with pytest.raises(TypeError, match=f"^Type error. Expected {TIMING}$"):
        _zant.ZantVideoTiming_hTotal_set(
            timing, Converts(lambda: _zant.delete_ZantVideoTiming(timing), 1688))


def test_a_class_that_deletes_the_new_record_and_fails_frees_it_once():
    out = run_isolated("""
        import _zant
        class Deletes:
            def __init__(self, this):
                _zant.delete_ZantVideoTiming(this)
                raise ValueError("refused")
        _zant.ZantVideoTiming_vornregister(Deletes)
        try:
            _zant.new_ZantVideoTiming()
        except ValueError as error:
            print(error)
    """)
    assert out == "refused\n"


@pytest.mark.parametrize("digits", ["0100000000000000", "efbeadde00000000", "ffffffffffffffff",
                                    "0800000000000000"])
def test_a_forged_address_is_refused(digits):
    with pytest.raises(TypeError, match=f"^Type error. Expected {TIMING}$"):
        _zant.ZantVideoTiming_hTotal_set("_" + digits + TIMING, 1)
    with pytest.raises(TypeError, match="^Expected a pointer$"):
        _zant.zantGetNumChips("_" + digits + "_ZantContext")


# --- wrapper classes (process-wide: each in its own interpreter) ------------

def test_a_registered_class_wraps_new_records():
    out = run_isolated("""
        import _zant
        class Timing:
            def __init__(self, this):
                self.this = this
        _zant.ZantVideoTiming_vornregister(Timing)
        t = _zant.new_ZantVideoTiming()
        assert type(t) is Timing and t.thisown == 1, t
        _zant.ZantVideoTiming_hTotal_set(t, 1688)
        assert _zant.ZantVideoTiming_hTotal_get(t) == 1688
        assert _zant.ZantVideoTiming_hTotal_get(t.this) == 1688
        assert isinstance(_zant.new_ZantSystemVideoMode(), str)
        c = _zant.zantInit()
        assert isinstance(c, str) and c.endswith("_ZantContext"), c
        _zant.delete_ZantVideoTiming(t)
        print("ok")
    """)
    assert out == "ok\n"


def test_importing_again_keeps_the_registered_classes_and_puts_the_constants_back():
    out = run_isolated("""
        import sys
        import _zant
        class Timing:
            def __init__(self, this):
                self.this = this
        _zant.ZantVideoTiming_vornregister(Timing)
        _zant.ZANT_INVALID_PARAMETER = 99
        del _zant.ZANT_NO_ERROR
        del sys.modules["_zant"]
        import _zant as again
        assert again.ZANT_INVALID_PARAMETER == 1, again.ZANT_INVALID_PARAMETER
        assert again.ZANT_NO_ERROR == 0
        assert type(again.new_ZantVideoTiming()) is Timing
        assert type(_zant.new_ZantVideoTiming()) is Timing
        # The module's initialisation run again, as another embedding of the
        # same library would: the classes stay, the constants are all there.
        import ctypes
        init = ctypes.PyDLL(_zant.__file__).PyInit__zant
        init.restype = ctypes.py_object
        fresh = init()
        assert fresh.ZANT_INVALID_PARAMETER == 1 and fresh.ZANT_NO_ERROR == 0
        assert type(fresh.new_ZantVideoTiming()) is Timing
        print("ok")
    """)
    assert out == "ok\n"


def test_a_later_registration_replaces_the_class():
    out = run_isolated("""
        import _zant
        class A:
            def __init__(self, this): self.this = this
        class B(A):
            pass
        _zant.ZantFanTempValues_vornregister(A)
        _zant.ZantFanTempValues_vornregister(B)
        print(type(_zant.new_ZantFanTempValues()).__name__)
    """)
    assert out == "B\n"


def test_a_failing_class_passes_its_error_on():
    out = run_isolated("""
        import _zant
        def refuse(this):
            raise ValueError("no " + this[-18:])
        _zant.ZantVideoTiming_vornregister(refuse)
        try:
            _zant.new_ZantVideoTiming()
        except ValueError as error:
            print(error)
        class NoAttributes:
            __slots__ = ("this",)
            def __init__(self, this): self.this = this
        _zant.ZantVideoTiming_vornregister(NoAttributes)
        try:
            _zant.new_ZantVideoTiming()
        except AttributeError:
            print("thisown refused")
    """)
    assert out == "no _p_ZantVideoTiming\nthisown refused\n"


def test_registration_takes_exactly_one_argument():
    with pytest.raises(TypeError):
        _zant.ZantVideoTiming_vornregister()
    with pytest.raises(TypeError):
        _zant.ZantVideoTiming_vornregister(1, 2)
