#!/usr/bin/env python3
"""Whole-process cost of a one-shot `ktstat --json`, beside the interpreter
loading _zant alone and the package kt.

Measures, on a fresh simulated machine of its own, the wall time of:
  python   /usr/bin/python3 -c pass               the interpreter's own start
  _zant    /usr/bin/python3 -c 'import _zant'
  kt       /usr/bin/python3 -c 'import kt'        the package alone: its modules load on first use
  Board    /usr/bin/python3 -c 'import kt; kt.Board'   what a program using a board loads (with _zant)
  ktstat   bin/ktstat --json                      open the board, read it all, print
and prints the median and the best of RUNS runs of each, in milliseconds, of
the wall time and of the processor time (user + system) the process used; the
latter moves less when the machine is busy with other work.

usage: ktstat_bench.py [--build DIR] [--runs N]
"""
import argparse
import resource
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def processor_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(command, env):
    """(wall, processor) milliseconds of one run of `command`."""
    start, used = time.perf_counter(), processor_seconds()
    subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000, (processor_seconds() - used) * 1000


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
        ("Board", [python, "-c", "import kt; kt.Board"]),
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
        print(f"{'':8}{'wall ms':>20}{'processor ms':>20}")
        print(f"{'':8}{'median':>10}{'best':>10}{'median':>10}{'best':>10}")
        for name, runs in times.items():
            wall, cpu = [r[0] for r in runs], [r[1] for r in runs]
            print(f"{name:8}{statistics.median(wall):10.1f}{min(wall):10.1f}"
                  f"{statistics.median(cpu):10.1f}{min(cpu):10.1f}")
        for column, label in ((0, "wall"), (1, "processor")):
            median = {name: statistics.median(r[column] for r in runs)
                      for name, runs in times.items()}
            print(f"{label}: ktstat --json costs {median['ktstat'] - median['_zant']:.1f} ms "
                  f"over import _zant, kt.Board {median['Board'] - median['_zant']:.1f} ms")
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
