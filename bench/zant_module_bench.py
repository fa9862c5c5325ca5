#!/usr/bin/env python3
"""A _zant call against its peer extension and against ctypes, in turns.

On a fresh simulated machine of its own, in this one process, round after
round (A B C A B C ...):
  _zant    _zant.zantGetSwapInterval(ctx)
  peer     _kt_floor.get(peer_ctx): an extension function that parses the
           same kind of argument and makes the same library call through
           libzant.so, on a context of its own
  ctypes   zantGetSwapInterval of libzant.so through ctypes
Targets: _zant within 1.5 x the peer, and faster than ctypes. Prints rows of
./run bench's table (see interleaved.h); the exit status is 0 once measured.

usage: zant_module_bench.py [--build DIR]
"""
import argparse
import ctypes
import os
import shutil
import statistics
import sys
import tempfile
import timeit

ROUNDS = 21
CALLS = 20_000


def per_call(timer):
    return timer.timeit(CALLS) / CALLS * 1e9


def row(name, figures, floors, target):
    ratios = [figure / floor for figure, floor in zip(figures, floors)]
    print("\t".join(["row", name, f"{statistics.median(figures):.4g}",
                     f"{statistics.median(floors):.4g}", "ns",
                     f"{statistics.median(ratios):.3f}",
                     f"{min(ratios):.2f}-{max(ratios):.2f}", target]), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..",
                                                         "build-bench"))
    build = os.path.abspath(parser.parse_args().build)
    sys.path[:0] = [build, os.path.join(build, "bench")]

    home = tempfile.mkdtemp(prefix="zant-module-bench-")
    os.environ["KTSIM_HOME"] = home
    try:
        import _kt_floor
        import _zant

        ctx = _zant.zantInit()
        if ctx is None or _zant.zantGetSwapInterval(ctx)[0] != 0:
            sys.exit("zant_module_bench: zantGetSwapInterval fails on the simulated board")
        peer_ctx = _kt_floor.init()
        if peer_ctx is None or _kt_floor.get(peer_ctx) != _zant.zantGetSwapInterval(ctx):
            sys.exit("zant_module_bench: the peer answers otherwise than _zant")

        library = ctypes.CDLL(os.path.join(build, "src", "kt", "zant", "libzant.so"))
        library.zantInit.restype = ctypes.c_void_p
        native = library.zantGetSwapInterval
        native.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint32)]
        native.restype = ctypes.c_int32
        native_ctx = ctypes.c_void_p(library.zantInit())
        answer = ctypes.c_uint32()

        timers = {
            "_zant": timeit.Timer("f(ctx)", globals={"f": _zant.zantGetSwapInterval,
                                                     "ctx": ctx}),
            "peer": timeit.Timer("f(ctx)", globals={"f": _kt_floor.get, "ctx": peer_ctx}),
            "ctypes": timeit.Timer("f(ctx, out)", globals={"f": native, "ctx": native_ctx,
                                                          "out": ctypes.byref(answer)}),
        }
        figures = {name: [] for name in timers}
        for timer in timers.values():
            per_call(timer)  # warm up
        for _ in range(ROUNDS):
            for name, timer in timers.items():
                figures[name].append(per_call(timer))
        _zant.zantTakedown(ctx)
        library.zantTakedown(native_ctx)
    finally:
        shutil.rmtree(home, ignore_errors=True)

    row("_zant call against its peer extension", figures["_zant"], figures["peer"],
        "ratio<=1.5")
    row("_zant call against ctypes", figures["_zant"], figures["ctypes"], "ratio<=1")
    return 0


if __name__ == "__main__":
    sys.exit(main())
