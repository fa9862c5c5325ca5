"""Writes a tool's manual page and bash completion from its own command
line (see describe.py):

  generate.py ktsim PATH-TO-KTSIM MAN-PAGE COMPLETION
  generate.py ktstat PYTHON-DIR MAN-PAGE COMPLETION
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import completion  # noqa: E402
import describe  # noqa: E402
import manpage  # noqa: E402

READERS = {"ktsim": describe.ktsim, "ktstat": describe.ktstat}


def _write(path, text):
    """Writes only a changed file, so that nothing downstream rebuilds for nothing."""
    try:
        with open(path, encoding="utf-8") as old:
            if old.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as new:
        new.write(text)


def main(argv):
    if len(argv) != 5 or argv[1] not in READERS:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    os.environ["COLUMNS"] = "80"  # help texts laid out the same on every build
    root = READERS[argv[1]](argv[2])
    _write(argv[3], manpage.render(root))
    _write(argv[4], completion.render(root))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
