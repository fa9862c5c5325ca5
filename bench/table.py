#!/usr/bin/env python3
"""Runs every benchmark and prints one table: figure / floor / ratio / target / met.

Each benchmark prints rows ("row", name, figure, floor, unit, ratio, spread,
target; see interleaved.h) among its other output, which passes through to
standard error. A benchmark that fails or prints no row is a row of its own,
and the others still run. The exit status is 1 when any target was missed or
any benchmark failed, only after all of them ran.

usage: table.py --build DIR
"""
import argparse
import glob
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The programs that print rows themselves; every other *_bench is a Google
# Benchmark program, whose figures are in its own output.
PLAIN = ("ratios_bench", "obx_bench", "tarnwick_bench")


def benchmarks(build):
    """The commands to run, each a list of arguments."""
    commands = [[os.path.join(build, "bench", name)] for name in PLAIN]
    commands += [[path, "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"]
                 for path in sorted(glob.glob(os.path.join(build, "bench", "*_bench")))
                 if os.path.basename(path) not in PLAIN]
    for script in ("zant_module_bench.py", "ktstat_bench.py", "wall_bench.py"):
        commands.append([sys.executable, os.path.join(HERE, script), "--build", build])
    return commands


def met(row):
    """Whether the row's figure or ratio meets its target; None when there is none."""
    target = row["target"]
    if target == "-":
        return None
    for operator, check in (("<=", lambda a, b: a <= b), (">=", lambda a, b: a >= b)):
        if operator in target:
            what, bound = target.split(operator)
            value = row["ratio"] if what == "ratio" else row["figure"]
            return value >= 0 and check(value, float(bound))
    return False


def run(command):
    """The rows one benchmark printed, or a row saying it failed."""
    name = os.path.basename(command[1] if command[0] == sys.executable else command[0])
    print(f"== {name} ==", file=sys.stderr, flush=True)
    finished = subprocess.run(command, stdout=subprocess.PIPE, text=True, check=False)
    rows = []
    for line in finished.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "row" and len(fields) == 8:
            rows.append({"name": fields[1], "figure": float(fields[2]),
                         "floor": float(fields[3]), "unit": fields[4],
                         "ratio": float(fields[5]), "spread": fields[6], "target": fields[7]})
        else:
            print(line, file=sys.stderr)
    # A benchmark whose figures are only in its own output still has a line:
    # whether it ran to the end.
    if finished.returncode != 0 or not rows:
        rows.append({"name": f"{name} (exit {finished.returncode})", "figure": -1, "floor": 0,
                     "unit": "-", "ratio": 0, "spread": "-",
                     "target": "ran" if finished.returncode != 0 else "-"})
    return rows


def show(rows):
    header = ("benchmark", "figure", "floor", "ratio", "spread", "target", "met")
    lines = [header]
    for row in rows:
        ok = met(row) if row["target"] != "ran" else False
        floor = f"{row['floor']:.4g} {row['unit']}" if row["floor"] > 0 else "-"
        ratio = f"{row['ratio']:.2f}x" if row["floor"] > 0 else "-"
        figure = f"{row['figure']:.4g} {row['unit']}" if row["figure"] >= 0 else "-"
        lines.append((row["name"], figure, floor, ratio,
                      row["spread"], row["target"],
                      "-" if ok is None else ("yes" if ok else "MISSED")))
    widths = [max(len(line[i]) for line in lines) for i in range(len(header))]
    for line in lines:
        print("  ".join(cell.ljust(width) for cell, width in zip(line, widths)).rstrip())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True)
    build = os.path.abspath(parser.parse_args().build)
    rows = []
    for command in benchmarks(build):
        rows += run(command)
    show(rows)
    return 1 if any(met(row) is False or row["target"] == "ran" for row in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
