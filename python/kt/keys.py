"""The keys of the dictionaries `_zant` exchanges for its records, and the
short names ktstat shows for them.

Kept apart from the records so that a reader of the raw dictionaries (the
status document) need not load `dataclasses` to know them.
"""

# A video timing's keys, in the order of VideoTiming's fields.
TIMING_KEYS = ("hTotal", "hDisplay", "hSyncStart", "hSyncWidth", "hPolarity", "vTotal",
               "vDisplay", "vSyncStart", "vSyncWidth", "vPolarity", "pixelClock", "vRefresh")

# The fan and temperature record's keys, in the order of FanTempValues' fields.
FAN_TEMP_KEYS = ("FPGATemp", "LM80Temp", "r0FanSpeed", "r1FanSpeed", "r0PkgTemp", "r1PkgTemp",
                 "r0BrdTemp", "r1BrdTemp", "r0MemTemp", "r1MemTemp")

# The temperatures (°C) by short name, and the keys that hold them.
TEMPERATURES = (("fpga", "FPGATemp"), ("lm80", "LM80Temp"),
                ("r0_package", "r0PkgTemp"), ("r1_package", "r1PkgTemp"),
                ("r0_board", "r0BrdTemp"), ("r1_board", "r1BrdTemp"),
                ("r0_memory", "r0MemTemp"), ("r1_memory", "r1MemTemp"))

# The fan speeds (RPM) by sensor set, and the keys that hold them.
FANS = (("r0", "r0FanSpeed"), ("r1", "r1FanSpeed"))


def mode_text(width: int, height: int, refresh: int) -> str:
    """A mode as people write it: "1280x1024@60"."""
    return f"{width}x{height}@{refresh}"
