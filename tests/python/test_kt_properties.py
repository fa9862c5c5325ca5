"""Properties of the package kt over every value the board can hold
(Debian's python3-hypothesis): a value the driver holds reads back as a
number or a member and never raises, and a set followed by a get gives what
was set, or the library's refusal and the value as it was."""
import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

import kt
from conftest import ktsim

# The test's machine stays for all examples of a test: each example sets
# what it reads, so one example's value does not steer the next.
EXAMPLES = settings(max_examples=30, deadline=None,
                    suppress_health_check=[HealthCheck.function_scoped_fixture])

WORDS = st.integers(min_value=0, max_value=2**32 - 1)
# What _zant's conversion takes: a signed 32-bit value; the non-negative half.
VALUES = st.integers(min_value=0, max_value=2**31 - 1) | st.sampled_from([0, 1, 2, 3, 4, 8, 15, 16])

# Board values kept by the driver, by the field `ktsim driver` names.
DRIVER_FIELDS = [
    ("genlockMode", "genlock_mode"), ("genlockMethod", "genlock_method"),
    ("chanlockMode", "chanlock_mode"), ("syncMode", "sync_mode"),
    ("swapInterval", "swap_interval"), ("swapTimeout", "swap_timeout"),
    ("spatialTilingMode", "spatial_tiling"), ("supertilingMode", "supertiling"),
    ("multiMsaaMode", "multi_msaa"), ("extTIEnable", "ext_ti_enable"),
    ("videoOverlapEnable", "video_overlap_enable"),
    ("videoOverlapPixels", "video_overlap_pixels"), ("sensorMode", "sensor_mode"),
    ("enhancedVideoMode", "enhanced_video_mode"),
]

# Settable values whose setter changes no more than the value (the genlock
# mode also runs the cleanup program, and is left out).
SETTABLE = [
    "genlock_method", "chanlock_mode", "sync_mode", "swap_interval", "swap_timeout",
    "spatial_tiling", "supertiling", "multi_msaa", "ext_ti_enable", "video_overlap_enable",
    "video_overlap_pixels", "max_anisotropy", "anisotropy_type", "ext_msaa_samples",
    "int_msaa_samples", "alpha_to_coverage", "stereo_absolute", "sensor_mode",
    "point_size_min_clamp", "texture_preference", "texture_lod_bias", "per_pixel_fog",
    "enhanced_video_mode",
]


def as_set(name, value):
    """What a get gives back for `value` set into a value of kind `name`."""
    return bool(value) if isinstance(getattr(kt.Board, name).convert(0), bool) else value


@pytest.mark.parametrize("field, name", DRIVER_FIELDS)
def test_every_word_the_driver_holds_reads_as_a_number_or_a_member(field, name):
    with kt.open() as board:
        @EXAMPLES
        @given(word=WORDS)
        def reads(word):
            ktsim("driver", "set", "0", field, str(word))
            value = getattr(board, name)
            assert isinstance(value, int)  # members and bools are ints too
            # _zant hands words out as signed 32-bit values.
            signed = word - 2**32 if word >= 2**31 else word
            assert int(value) == (bool(word) if isinstance(value, bool) else signed)

        reads()


@pytest.mark.parametrize("name", SETTABLE)
def test_a_set_then_a_get_gives_the_value_or_the_refusal(name):
    with kt.open() as board:
        @EXAMPLES
        @given(value=VALUES)
        def round_trip(value):
            before = getattr(board, name)
            try:
                setattr(board, name, value)
            except kt.ZantError as refusal:
                assert refusal.code == kt.Result.INVALID_PARAMETER
                assert getattr(board, name) == before
            else:
                assert getattr(board, name) == as_set(name, value)

        round_trip()
