"""Which Python the module _zant was built for, told when this one cannot
load it: a module is built for one Python version (its file name says which,
as in _zant.cpython-311-x86_64-linux-gnu.so), and any other finds no _zant."""
from __future__ import annotations

import os
import sys


def _python_of(tag: str) -> str:
    """A module file's tag in words: cpython-311-x86_64-linux-gnu is
    "CPython 3.11 (x86_64-linux-gnu)"."""
    import re
    match = re.fullmatch(r"cpython-(\d)(\d+)(?:-(.+))?", tag)
    if match is None:
        return tag
    major, minor, platform = match.groups()
    return f"CPython {major}.{minor}" + (f" ({platform})" if platform else "")


def _built_tags() -> list[str]:
    """The tags of every _zant file on the path, the package's own folder first."""
    folders = [os.path.dirname(os.path.dirname(os.path.abspath(__file__)))] + sys.path
    tags = []
    for folder in folders:
        try:
            names = os.listdir(folder or ".")
        except OSError:
            continue
        for name in sorted(names):  # a folder lists in no set order
            parts = name.split(".")
            if len(parts) == 3 and parts[0] == "_zant" and parts[2] in ("so", "pyd"):
                tags.append(parts[1])
    return list(dict.fromkeys(tags))


def _findable() -> bool:
    """Whether an import of _zant finds a module this Python loads, asked of
    the import system's finders themselves (importlib.util would load modules
    that `import kt` otherwise spares)."""
    if "_zant" in sys.modules:
        return True
    return any(finder.find_spec("_zant", None) is not None
               for finder in sys.meta_path if hasattr(finder, "find_spec"))


def mismatch() -> str | None:
    """Why this Python has no _zant, in one line; None when it has one."""
    if _findable():
        return None
    this = f"Python {sys.version.split()[0]} ({sys.executable})"
    tags = _built_tags()
    if not tags:
        return f"kt: the module _zant is not installed for {this}"
    built = " and ".join(_python_of(tag) for tag in tags)
    return (f"kt: the module _zant was built for {built}, not for this {this}: "
            f"run kt with that Python, or build kt with this one (pip install .)")
