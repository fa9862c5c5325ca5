"""A Python that cannot load _zant (built for another Python version) is told
so in one line by `import kt` and by ktstat, naming the Python it was built for."""
import os
import pathlib
import platform
import shutil
import subprocess
import sys

import pytest

import kt

KTSTAT = pathlib.Path(os.environ["KTSTAT"])


@pytest.fixture
def tree(tmp_path):
    """The package and ktstat laid out as the build lays them out, without _zant."""
    shutil.copytree(pathlib.Path(kt.__file__).parent, tmp_path / "kt",
                    ignore=shutil.ignore_patterns("__pycache__"))
    (tmp_path / "bin").mkdir()
    shutil.copy(KTSTAT, tmp_path / "bin" / "ktstat")
    return tmp_path


def run(tree, *command):
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_PRELOAD")}
    return subprocess.run(command, capture_output=True, text=True, cwd=tree, env=env, timeout=60)


THIS = f"not for this Python {platform.python_version()} ({sys.executable})"


@pytest.mark.parametrize("files,told", [
    (["_zant.cpython-399-x86_64-linux-gnu.so"],
     f"the module _zant was built for CPython 3.99 (x86_64-linux-gnu), {THIS}"),
    (["_zant.cpython-312-aarch64-linux-gnu.so", "_zant.cpython-313-aarch64-linux-gnu.so"],
     "the module _zant was built for CPython 3.12 (aarch64-linux-gnu) and CPython 3.13 "
     f"(aarch64-linux-gnu), {THIS}"),
    ([], f"the module _zant is not installed for Python {platform.python_version()} "
         f"({sys.executable})"),
])
def test_a_python_without_its_zant_is_told_which_python_it_was_built_for(tree, files, told):
    for name in files:
        (tree / name).write_bytes(b"")
    imported = run(tree, sys.executable, "-c", "import kt")
    assert imported.returncode == 1
    assert imported.stderr.splitlines()[-1].startswith(f"ImportError: kt: {told}")
    ktstat = run(tree, sys.executable, str(tree / "bin" / "ktstat"), "--version")
    assert ktstat.returncode == 1
    assert ktstat.stderr.splitlines() == [ktstat.stderr.strip()]  # one line
    assert ktstat.stderr.startswith(f"ktstat: {told}")
