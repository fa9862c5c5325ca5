#!/usr/bin/env python3
"""Checks the Windows binaries as the system's loader sees them, from the
tables that objdump lists.

  --exports DLL --header H [--header H...]
      the DLL exports exactly the functions the headers declare, each under
      its plain name (GetProcAddress finds "zantInit", not "zantInit@0").
  --imports FILE... [--own DLL...]
      every binary imports only DLLs that every Windows system has, or the
      project's own DLLs named by --own.
  --gui FILE... / --console FILE...
      the programs' subsystem: a GUI program opens no console window.
  --machine i686|x86_64
      every file named is built for that processor.
"""
import argparse
import re
import subprocess
import sys
from pathlib import Path

# DLLs of the system itself (System32). The compiler's run-time
# (libgcc_s_*.dll, libstdc++-6.dll, libwinpthread-1.dll) is not among them.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll",
    "opengl32.dll", "msvcrt.dll",
}
MACHINES = {"i686": "i386", "x86_64": "x86-64"}
SUBSYSTEMS = {"gui": "(Windows GUI)", "console": "(Windows CUI)"}


def private_headers(objdump, path):
    return subprocess.run([objdump, "-p", str(path)], check=True, stdout=subprocess.PIPE,
                          text=True, errors="replace").stdout


def file_format(objdump, path):
    done = subprocess.run([objdump, "-f", str(path)], check=True, stdout=subprocess.PIPE,
                          text=True, errors="replace").stdout
    match = re.search(r"file format pei?-(\S+)", done)
    return match.group(1) if match else "unknown"


def exported_names(headers):
    """The names of the export table's [Ordinal/Name Pointer] Table."""
    names = []
    in_table = False
    for line in headers.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table"):
            in_table = True
        elif in_table:
            match = re.match(r"\s+\[\s*\d+\]\s+(\S+)$", line)
            if not match:
                break
            names.append(match.group(1))
    return names


def imported_dlls(headers):
    return [m.group(1) for m in re.finditer(r"^\s*DLL Name: (\S+)$", headers, re.MULTILINE)]


def declared_functions(header):
    """Functions a public header declares: NAME_API type NAME_CALL name(...)."""
    text = Path(header).read_text(encoding="utf-8")
    return re.findall(r"^\w+_API\b[^;(]*?\b\w+_CALL\s+(\w+)\s*\(", text, re.MULTILINE)


def check_exports(objdump, dll, headers):
    failures = []
    declared = [name for header in headers for name in declared_functions(header)]
    exported = exported_names(private_headers(objdump, dll))
    for name in exported:
        if "@" in name or name.startswith("_"):
            failures.append(f"{dll.name} exports the decorated name {name}")
    missing = sorted(set(declared) - set(exported))
    extra = sorted(set(exported) - set(declared))
    if missing:
        failures.append(f"{dll.name} does not export {', '.join(missing)}")
    if extra:
        failures.append(f"{dll.name} exports undeclared {', '.join(extra)}")
    print(f"{dll.name}: {len(exported)} exports, {len(declared)} functions declared")
    return failures


def check_imports(objdump, path, own):
    dlls = imported_dlls(private_headers(objdump, path))
    print(f"{path.name} imports {' '.join(dlls)}")
    allowed = SYSTEM_DLLS | {dll.name.lower() for dll in own}
    return [f"{path.name} imports {dll}, which is no system DLL"
            for dll in dlls if dll.lower() not in allowed]


def check_subsystem(objdump, path, kind):
    match = re.search(r"^Subsystem\s+\S+\s+(\(.*\))$", private_headers(objdump, path),
                      re.MULTILINE)
    found = match.group(1) if match else "none"
    if found != SUBSYSTEMS[kind]:
        return [f"{path.name} is a {found} program, not {SUBSYSTEMS[kind]}"]
    return []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--exports", type=Path)
    parser.add_argument("--header", action="append", default=[])
    parser.add_argument("--imports", nargs="+", type=Path, default=[])
    parser.add_argument("--own", nargs="+", type=Path, default=[])
    parser.add_argument("--gui", nargs="+", type=Path, default=[])
    parser.add_argument("--console", nargs="+", type=Path, default=[])
    parser.add_argument("--machine", choices=MACHINES)
    args = parser.parse_args()

    failures = []
    if args.exports:
        failures += check_exports(args.objdump, args.exports, args.header)
    for path in args.imports:
        failures += check_imports(args.objdump, path, args.own)
    for kind in SUBSYSTEMS:
        for path in getattr(args, kind):
            failures += check_subsystem(args.objdump, path, kind)
    if args.machine:
        for path in {*args.imports, *args.gui, *args.console, *filter(None, [args.exports])}:
            found = file_format(args.objdump, path)
            if found != MACHINES[args.machine]:
                failures.append(f"{path.name} is built for {found}, not {args.machine}")
    for failure in failures:
        print(f"FAILED: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
