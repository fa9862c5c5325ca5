#!/usr/bin/env python3
"""Whole-process cost of a one-shot `ktstat --json`, beside the interpreter
loading _zant alone and the package kt.

Measures, on a fresh simulated machine of its own, the wall time of:
  python   /usr/bin/python3 -c pass               the interpreter's own start
  _zant    /usr/bin/python3 -c 'import _zant'
  kt       /usr/bin/python3 -c 'import kt'        the package on top of _zant
  ktstat   bin/ktstat --json                      open the board, read it all, print
and prints the median and the best of RUNS runs of each, in milliseconds.

usage: ktstat_bench.py [--build DIR] [--runs N]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def timed(command, env):
    start = time.perf_counter()
    subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..",
                                                         "build-bench"))
    parser.add_argument("--runs", type=int, default=30)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    python = "/usr/bin/python3"
    commands = [
        ("python", [python, "-c", "pass"]),
        ("_zant", [python, "-c", "import _zant"]),
        ("kt", [python, "-c", "import kt"]),
        ("ktstat", [os.path.join(build, "bin", "ktstat"), "--json"]),
    ]
    home = tempfile.mkdtemp(prefix="ktstat-bench-")
    env = dict(os.environ, KTSIM_HOME=home, PYTHONPATH=build, PYTHONDONTWRITEBYTECODE="")
    try:
        for _, command in commands:  # warm up: the machine's first use, page cache
            timed(command, env)
        times = {name: [] for name, _ in commands}
        for _ in range(args.runs):  # interleaved, so a busy moment hits all alike
            for name, command in commands:
                times[name].append(timed(command, env))
        print(f"{'':8}{'median ms':>10}{'best ms':>10}")
        for name, values in times.items():
            print(f"{name:8}{statistics.median(values):10.1f}{min(values):10.1f}")
        base = statistics.median(times["_zant"])
        print(f"ktstat --json costs {statistics.median(times['ktstat']) - base:.1f} ms over "
              f"import _zant; import kt {statistics.median(times['kt']) - base:.1f} ms")
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
