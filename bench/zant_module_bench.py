#!/usr/bin/env python3
"""Per-call cost of a _zant wrapper against its floor and against ctypes.

Measures, on a fresh simulated machine of its own:
  floor    _kt_floor.noop(ctx): an extension function that parses one "O"
  library  the library function called directly from C (library_cost)
  _zant    _zant.<function>(ctx)
  ctypes   the same function of libzant.so through ctypes
and checks that the wrapper costs at most 1.5 x floor on top of the library,
and less than ctypes.

usage: zant_module_bench.py [--build DIR] [--function NAME]
"""
import argparse
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import timeit

CALLS = 200_000
REPEATS = 7


def per_call(statement, names):
    """Nanoseconds per call of `statement`, the best of several runs."""
    timer = timeit.Timer(statement, globals=names)
    number, _ = timer.autorange()
    number = max(number, 10_000)
    return min(timer.repeat(REPEATS, number)) / number * 1e9


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..",
                                                         "build-bench"))
    parser.add_argument("--function", default="zantGetSwapInterval")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    sys.path[:0] = [build, os.path.join(build, "bench")]

    home = tempfile.mkdtemp(prefix="zant-module-bench-")
    os.environ["KTSIM_HOME"] = home
    try:
        import _kt_floor
        import _zant

        ctx = _zant.zantInit()
        wrapper = getattr(_zant, args.function)
        if ctx is None or wrapper(ctx)[0] != 0:
            sys.exit(f"zant_module_bench: {args.function} fails on the simulated board")

        library = ctypes.CDLL(os.path.join(build, "src", "kt", "zant", "libzant.so"))
        library.zantInit.restype = ctypes.c_void_p
        native = getattr(library, args.function)
        native.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint32)]
        native.restype = ctypes.c_int32
        native_ctx = ctypes.c_void_p(library.zantInit())
        answer = ctypes.c_uint32()
        answer_ref = ctypes.byref(answer)

        floor = per_call("noop(ctx)", {"noop": _kt_floor.noop, "ctx": ctx})
        module = per_call("f(ctx)", {"f": wrapper, "ctx": ctx})
        through_ctypes = per_call("f(ctx, out)", {"f": native, "ctx": native_ctx,
                                                  "out": answer_ref})
        own = float(subprocess.run([os.path.join(build, "bench", "library_cost"), args.function,
                                    str(CALLS)], check=True, capture_output=True,
                                   text=True).stdout)
        _zant.zantTakedown(ctx)
        library.zantTakedown(native_ctx)
    finally:
        shutil.rmtree(home, ignore_errors=True)

    overhead = module - own
    print(f"{args.function}, ns per call (best of {REPEATS}):")
    print(f"  floor (one 'O' parsed)     {floor:9.1f}")
    print(f"  library, called from C     {own:9.1f}")
    print(f"  _zant wrapper              {module:9.1f}   "
          f"(wrapper overhead {overhead:.1f} = {overhead / floor:.2f} x floor)")
    print(f"  ctypes                     {through_ctypes:9.1f}")
    within = module <= 1.5 * floor + own
    faster = module < through_ctypes
    print(f"  target: wrapper <= 1.5 x floor + library: {'met' if within else 'MISSED'}; "
          f"faster than ctypes: {'yes' if faster else 'NO'}")
    return 0 if within and faster else 1


if __name__ == "__main__":
    sys.exit(main())
