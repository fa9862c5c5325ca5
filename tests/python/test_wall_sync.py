"""A simulated wall on one genlock cable: a slave is in sync only with one
live master on its own timing, as each machine's sim, its exporter and the
live Prometheus with the shipped alerts all tell; and the example playbook
brings a wall whose slaves are out of sync back in sync."""
import json
import shutil
import subprocess

import pytest

from test_wall_ansible import playbook
from wall_support import running_wall

pytestmark = pytest.mark.skipif(shutil.which("prometheus") is None,
                                reason="Debian's prometheus missing")

BOUND_SECONDS = 60  # the bound on every wait: a few beats, scrapes and the alert's `for`


def ktstat(wall, machine, *args):
    done = subprocess.run([wall.ktstat_tool, *args], env=wall.environment(machine),
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout


def mode_text(mode):
    return f"{mode['width']}x{mode['height']}@{mode['refreshHz']}"


def current_mode(wall, machine):
    return mode_text(json.loads(wall.ktsim(machine, "modes", "0", "--json"))["current"])


def other_mode(wall, machine):
    """A desktop mode the machine offers other than the one it shows."""
    modes = json.loads(wall.ktsim(machine, "modes", "0", "--json"))
    current = (modes["current"]["width"], modes["current"]["height"])
    return mode_text(next(m for m in modes["modes"]
                          if (m["width"], m["height"]) != current and m["bitsPerPel"] == 32))


def exported_states(wall):
    """Each host's kt_sync_state as the live Prometheus holds it."""
    return {r["metric"]["host"]: r["metric"]["state"]
            for r in wall.query("kt_sync_state == 1")}


def every(wall, state, machines=None):
    return {m.name: state for m in (machines or wall.machines)}


def test_a_wall_of_four_on_one_cable(tmp_path):
    with running_wall(tmp_path / "wall", 4, name="cave") as wall:
        master, slave = wall.machines[0], wall.machines[2]
        wall.wait_for(lambda: wall.sync_states() == every(wall, "aligned"), BOUND_SECONDS,
                      "every machine in sync")
        wall.wait_for(lambda: exported_states(wall) == every(wall, "aligned"), BOUND_SECONDS,
                      "every exporter reporting the wall in sync")

        # A slave on another desktop mode runs another timing.
        first = current_mode(wall, slave)
        ktstat(wall, slave, "set", "mode", other_mode(wall, slave))
        assert wall.sync_states()[slave.name] == "timing differs"
        [alert] = wall.wait_for_alert("KtSlaveNotLocked", BOUND_SECONDS, wall="cave")
        assert alert["labels"]["host"] == slave.name
        assert alert["labels"]["state"] == "timing differs"
        ktstat(wall, slave, "set", "mode", first)
        wall.wait_for(lambda: wall.sync_states() == every(wall, "aligned"), BOUND_SECONDS,
                      "the slave back in sync")

        # A second master: nobody is in sync.
        second = wall.machines[3]
        wall.ktsim(second, "driver", "set", "0", "genlockMode", "1")
        wall.wait_for(lambda: wall.sync_states() == every(wall, "more than one master"),
                      BOUND_SECONDS, "every machine seeing two masters")
        wall.ktsim(second, "driver", "set", "0", "genlockMode", "0")

        # The master switched off: once its beat expires, no slave has a master.
        wall.stop_machine(master)
        slaves = wall.machines[1:]
        wall.wait_for(lambda: {k: v for k, v in wall.sync_states().items() if k != master.name}
                      == every(wall, "no master", slaves), BOUND_SECONDS,
                      "the slaves losing their master")


@pytest.mark.skipif(shutil.which("ansible-playbook") is None,
                    reason="Debian's ansible-core missing")
def test_the_playbook_brings_a_wall_out_of_sync_back_in_sync(tmp_path):
    with running_wall(tmp_path / "wall", 4, name="bay", prometheus=False) as wall:
        for slave in wall.machines[1:3]:
            ktstat(wall, slave, "set", "mode", other_mode(wall, slave))
        wall.wait_for(lambda: list(wall.sync_states().values()).count("timing differs") == 2,
                      BOUND_SECONDS, "two slaves out of sync")
        recap, output = playbook(wall, tmp_path)
        assert not any(counts["failed"] for counts in recap.values()), output
        # The play's own check read every board's sync state back through the facts.
        assert "Wait for the wall to lock" in output
        assert wall.sync_states() == every(wall, "aligned")
