#!/usr/bin/env python3
"""Runs the registry scenario and compares its output line by line.

  --sim SIM --expected FILE
                           the sim's run must equal FILE exactly.
  --sim-lines FILE --windows-exe EXE --deliberate LIST
                           the sim's run, as FILE holds it (the test above
                           keeps FILE true), must equal the Windows program's
                           run under Wine ($WINE, in the prefix of $WINEPREFIX),
                           except for the steps listed in LIST; a listed step
                           that no longer differs is an error too, so the list
                           stays true.
"""
import argparse
import difflib
import os
import subprocess
import sys


def run(command, env=None):
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=240, check=False)
    if done.returncode != 0:
        sys.exit(f"{command[-1]} exited with {done.returncode}:\n"
                 f"{done.stderr.decode(errors='replace')}")
    return done.stdout.decode("latin-1").splitlines()


def read_lines(path):
    with open(path, encoding="latin-1") as listing:
        return listing.read().splitlines()


def step_of(line):
    return line.split(":", 1)[0]


def read_deliberate(path):
    """Step name -> why it differs, from lines "step  reason"; # starts a comment."""
    steps = {}
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            line = line.strip()
            if line and not line.startswith("#"):
                step, _, why = line.partition(" ")
                steps[step] = why.strip()
    return steps


def compare_with_windows(sim, windows, deliberate):
    if [step_of(l) for l in sim] != [step_of(l) for l in windows]:
        print("the two runs have different steps:")
        print("\n".join(difflib.unified_diff(windows, sim, "windows", "sim", lineterm="")))
        return 1
    failures = []
    differing = 0
    for ours, theirs in zip(sim, windows):
        step = step_of(ours)
        if ours == theirs:
            if step in deliberate:
                failures.append(f"{step}: listed as a deliberate difference but agrees now")
            continue
        mark = "deliberate" if step in deliberate else "DIFFERS"
        print(f"{mark}: {step} ({deliberate.get(step, 'not listed')})\n"
              f"  windows: {theirs}\n  sim:     {ours}")
        if step not in deliberate:
            differing += 1
            failures.append(f"{step}: differs from Windows")
    for step in deliberate.keys() - {step_of(l) for l in sim}:
        failures.append(f"{step}: listed as a deliberate difference but is no step")
    listed = sum(step_of(l) in deliberate for l in sim)
    print(f"{len(sim) - differing - listed} of {len(sim)} steps agree, {listed} differ "
          f"deliberately, {differing} differ otherwise")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim")
    parser.add_argument("--expected")
    parser.add_argument("--sim-lines")
    parser.add_argument("--windows-exe")
    parser.add_argument("--deliberate")
    args = parser.parse_args()

    if args.expected:
        sim = run([args.sim])
        expected = read_lines(args.expected)
        if sim == expected:
            print(f"{len(sim)} steps as expected")
            return 0
        print("\n".join(difflib.unified_diff(expected, sim, "expected", "sim", lineterm="")))
        return 1
    windows = run([os.environ["WINE"], args.windows_exe])
    deliberate = read_deliberate(args.deliberate) if args.deliberate else {}
    return compare_with_windows(read_lines(args.sim_lines), windows, deliberate)


if __name__ == "__main__":
    sys.exit(main())
