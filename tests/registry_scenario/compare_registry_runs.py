#!/usr/bin/env python3
"""Runs the registry scenario and compares its output line by line.

  --expected FILE          the sim's run must equal FILE exactly.
  --windows-exe EXE --wine WINE --deliberate FILE
                           the sim's run must equal the Windows program's run
                           under Wine, except for the steps listed in FILE;
                           a listed step that no longer differs is an error
                           too, so the list stays true.
  --skip REASON            report the comparison as skipped (exit 77).
"""
import argparse
import difflib
import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77


def run(command, env=None):
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=240, check=False)
    if done.returncode != 0:
        sys.exit(f"{command[-1]} exited with {done.returncode}:\n"
                 f"{done.stderr.decode(errors='replace')}")
    return done.stdout.decode("latin-1").splitlines()


def run_under_wine(wine, exe):
    """Runs the program in a fresh Wine prefix, which is removed afterwards."""
    prefix = tempfile.mkdtemp(prefix="kt-wine-")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    try:
        return run([wine, exe], env)
    finally:
        server = os.path.join(os.path.dirname(os.path.realpath(wine)), "wineserver")
        if os.access(server, os.X_OK):
            subprocess.run([server, "-k"], env=env, check=False)
        shutil.rmtree(prefix, ignore_errors=True)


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
    parser.add_argument("--windows-exe")
    parser.add_argument("--wine")
    parser.add_argument("--deliberate")
    parser.add_argument("--skip")
    args = parser.parse_args()
    if args.skip:
        print(f"skipped: {args.skip}")
        return SKIPPED

    sim = run([args.sim])
    if args.expected:
        with open(args.expected, encoding="latin-1") as expected_file:
            expected = expected_file.read().splitlines()
        if sim == expected:
            print(f"{len(sim)} steps as expected")
            return 0
        print("\n".join(difflib.unified_diff(expected, sim, "expected", "sim", lineterm="")))
        return 1
    windows = run_under_wine(args.wine, args.windows_exe)
    deliberate = read_deliberate(args.deliberate) if args.deliberate else {}
    return compare_with_windows(sim, windows, deliberate)


if __name__ == "__main__":
    sys.exit(main())
