"""The simulated wall of examples/wall for the tests: started in the test's
temporary directory, with every process it starts stopped by its id when the
test ends, also when it fails."""
import contextlib
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "examples", "wall"))

from simwall import SimWall, WallError  # noqa: E402,F401


@contextlib.contextmanager
def running_wall(directory, machines=8, **options):
    """A started SimWall; afterwards, checks that every process it ran ended."""
    wall = SimWall(directory, machines, **options)
    started = []
    try:
        with wall:
            started = wall.processes()
            yield wall
    finally:
        still = [p.pid for p in started if p.poll() is None]
        assert not still, f"still running after the wall stopped: {still}"
