"""The programs, manual pages and completions of the build under test, and a
simulated machine home of each test's own (nothing here should need one,
but nothing may touch the user's)."""
import os
import pathlib

import pytest

MAN_DIR = pathlib.Path(os.environ["KT_MAN_DIR"])
COMPLETION_DIR = pathlib.Path(os.environ["KT_COMPLETION_DIR"])
PROGRAMS = {name: os.environ[f"KT_PROGRAM_{name.upper()}"]
            for name in ("ktsim", "ktstat", "Tarnwick", "Quillon")}


@pytest.fixture(autouse=True)
def own_home(tmp_path, monkeypatch):
    monkeypatch.setenv("KTSIM_HOME", str(tmp_path / "home"))
    monkeypatch.setenv("COLUMNS", "80")
    monkeypatch.delenv("DISPLAY", raising=False)
