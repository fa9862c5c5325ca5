"""Random calls of every function must give results or Python exceptions,
never a crash (run under the sanitizer build as well)."""
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_random_calls_of_every_function_come_back(seed):
    done = subprocess.run([sys.executable, os.path.join(HERE, "fuzz_calls.py"), str(seed), "40"],
                          capture_output=True, text=True, timeout=900)
    assert done.returncode == 0, done.stderr[-4000:]
    assert "Sanitizer" not in done.stderr and "runtime error" not in done.stderr, done.stderr
    assert done.stdout.endswith(" calls\n")
