"""Calls every function of _zant with many random argument tuples: wrong
counts, wrong types, huge and negative integers, forged and stale pointer
strings, None and "NULL". Every call must come back with a result or a Python
exception; anything else (a crash, a sanitizer report) ends the process.

usage: fuzz_calls.py SEED CALLS_PER_FUNCTION
"""
import random
import sys

import _zant
from zant_names import all_functions

RECORDS = ["ZantVideoTiming", "ZantSystemVideoMode", "ZantFanTempValues"]


class Holder:
    def __init__(self, this):
        self.this = this


class Wrapper:
    """A wrapper class as a script would register it."""

    def __init__(self, this):
        self.this = this


def live_context():
    return _zant.zantInit()


def stale(make, delete):
    pointer = make()
    delete(pointer)
    return pointer


def value_pool():
    timing = _zant.new_ZantVideoTiming()
    return [
        0, 1, 2, 3, 4, 5, 15, 16, -1, 2**31 - 1, -2**31, 2**31, -2**31 - 1, 2**32, 2**63,
        -2**64, 2**100, True, 0.0, 1.9, -0.5, float("nan"), float("inf"), 1e300,
        "", "x", "NULL", "null", "_", "_NULL", "_0", "_" + "f" * 16, "_" + "0" * 16,
        "_" + "ef" * 8 + "_ZantContext", "_" + "00" * 8 + "_p_long", "_deadbeef00000000_p_long",
        "_" + "0" * 16 + "_p_unsigned_long", "\udcff", "a\0b", b"NULL", None, object(),
        Holder(5), Holder("NULL"), Holder(timing), Wrapper, int, len,
        stale(_zant.new_ZantVideoTiming, _zant.delete_ZantVideoTiming),
        stale(_zant.new_ZantFanTempValues, _zant.delete_ZantFanTempValues),
        stale(live_context, _zant.zantTakedown),
        timing[:-1], timing + "x", timing.upper(),
        [], [1] * 6, [-1] * 6, [2**32] * 6, [1.5] * 16, list(range(16)), ["x"] * 16,
        [{}], [dict.fromkeys(["hTotal", "hDisplay", "hSyncStart", "hSyncWidth", "hPolarity",
                              "vTotal", "vDisplay", "vSyncStart", "vSyncWidth", "vPolarity",
                              "pixelClock", "vRefresh"], 1)],
        [None] * 6, (1, 2, 3, 4, 5, 6), {"hTotal": 1}, {},
    ]


def fresh_values(contexts):
    """Pointers that are live right now: contexts and one record of each type."""
    values = []
    for _ in range(2):
        context = _zant.zantInit()
        if context is not None:
            contexts.append(context)
            values += [context, Holder(context)]
    for record in RECORDS:
        try:  # a random class registration may have made the constructor fail
            values.append(getattr(_zant, "new_" + record)())
        except Exception:
            pass
    return values


def main():
    seed, calls = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    pool = value_pool()
    contexts = []
    total = 0
    for name, count in all_functions():
        function = getattr(_zant, name, None)
        if function is None:
            continue  # left out of this build (the contents test reports it)
        live = fresh_values(contexts)
        for _ in range(calls):
            width = max(0, count + rng.choice([-1, 0, 0, 0, 0, 1, 2]))
            args = [rng.choice(live if rng.random() < 0.35 else pool) for _ in range(width)]
            try:
                function(*args)
            except Exception:
                pass
            total += 1
    for context in contexts:
        try:
            _zant.zantTakedown(context)
        except TypeError:
            pass  # taken down by a random call
    print(f"{total} calls")


if __name__ == "__main__":
    main()
