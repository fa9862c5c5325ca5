"""The example playbook run with Debian's ansible-core against a simulated
wall of 8 (one local host per machine, each with its own sim home): it
configures every board, a second run changes nothing, check mode reports
only a host changed by hand, and a host whose board fails fails alone."""
import json
import os
import re
import shutil
import subprocess

import pytest

import kt
from wall_support import running_wall

REPOSITORY = os.path.join(os.path.dirname(__file__), "..", "..")
PLAYBOOK = os.path.join(REPOSITORY, "ansible", "configure-wall.yml")
COLLECTIONS = os.path.join(REPOSITORY, "ansible", "collections")
UTILS = os.path.join(COLLECTIONS, "ansible_collections", "kt", "board", "plugins",
                     "module_utils")

pytestmark = pytest.mark.skipif(shutil.which("ansible-playbook") is None,
                                reason="Debian's ansible-core missing")


def playbook(wall, tmp_path, *options):
    """Runs the example playbook on the wall; {host: its recap counts} and the output."""
    config = tmp_path / "ansible.cfg"  # ours alone: no user's or system's settings
    config.write_text("[defaults]\n")
    env = dict(wall.environment(wall.machines[0]), ANSIBLE_HOME=str(tmp_path / "ansible"),
               ANSIBLE_LOCAL_TEMP=str(tmp_path / "ansible" / "tmp"), ANSIBLE_NOCOLOR="1",
               ANSIBLE_FORCE_COLOR="0", ANSIBLE_RETRY_FILES_ENABLED="0",
               ANSIBLE_CONFIG=str(config))
    del env["KTSIM_HOME"]  # each host has its own, from the inventory
    done = subprocess.run(["ansible-playbook", "-i", str(wall.write_inventory()), PLAYBOOK,
                           *options], capture_output=True, text=True, env=env, timeout=600)
    recap = {host: {key: int(n) for key, n in re.findall(r"(\w+)=(\d+)", counts)}
             for host, counts in re.findall(r"^(ig\d+)\s+:\s+(.*)$", done.stdout, re.MULTILINE)}
    assert set(recap) == {m.name for m in wall.machines}, done.stdout + done.stderr
    return recap, done.stdout


def hosts_with(recap, key):
    return sorted(host for host, counts in recap.items() if counts[key])


def board_state(wall, machine):
    """What the machine's board holds, read through kt in its own home."""
    os.environ["KTSIM_HOME"] = str(machine.home)
    with kt.open() as board:
        return {"genlock": board.genlock_mode.label, "method": int(board.genlock_method),
                "swap": board.swap_interval, "mode": str(board.desktop_mode(0)),
                "gamma": round(board.gamma().red, 3), "anisotropy": board.max_anisotropy,
                "fog": board.per_pixel_fog}


CONFIGURED = {"method": 1, "swap": 1, "mode": "1600x1200@60", "gamma": 2.2, "anisotropy": 8,
              "fog": True}


def test_the_playbook_configures_the_wall_once_checks_and_fails_one_host_alone(tmp_path,
                                                                                monkeypatch):
    monkeypatch.setenv("KTSIM_HOME", os.environ["KTSIM_HOME"])  # restored afterwards
    with running_wall(tmp_path / "wall", 8, name="dome", genlock="preset",
                      prometheus=False) as wall:
        master, *slaves = wall.machines
        assert {board_state(wall, m)["genlock"] for m in wall.machines} == {"master"}

        recap, _ = playbook(wall, tmp_path)
        assert hosts_with(recap, "failed") == []
        assert hosts_with(recap, "changed") == sorted(m.name for m in wall.machines)
        assert board_state(wall, master) == dict(CONFIGURED, genlock="master")
        for slave in slaves:
            assert board_state(wall, slave) == dict(CONFIGURED, genlock="slave"), slave.name

        recap, _ = playbook(wall, tmp_path)
        assert hosts_with(recap, "changed") == [] and hosts_with(recap, "failed") == []

        moved = wall.machines[2]
        wall.ktsim(moved, "driver", "set", "0", "genlockMode", "1")  # a second master by hand
        recap, output = playbook(wall, tmp_path, "--check", "--diff")
        assert hosts_with(recap, "changed") == [moved.name]
        assert hosts_with(recap, "failed") == []
        assert '-    "genlock_mode": "master",\n+    "genlock_mode": "slave",' in output
        assert board_state(wall, moved)["genlock"] == "master"  # check mode changed nothing

        broken = wall.machines[4]
        wall.ktsim(broken, "fault", "on", "escape=0x6000060:fail")
        recap, output = playbook(wall, tmp_path)
        assert hosts_with(recap, "failed") == [broken.name]
        assert hosts_with(recap, "changed") == [moved.name]  # the others went on
        assert re.search(rf"fatal: \[{broken.name}\]: FAILED! => .*invalid parameter", output)
        assert board_state(wall, moved)["genlock"] == "slave"


# The module's core, without Ansible, on the test's own machine:
# (options, check mode, changed, before, after).
MODULE_CASES = [
    ({"genlock_mode": "slave"}, False, True,
     {"genlock_mode": "master"}, {"genlock_mode": "slave"}),
    ({"genlock_mode": "master", "swap_interval": 1}, False, False,
     {"genlock_mode": "master", "swap_interval": 1},
     {"genlock_mode": "master", "swap_interval": 1}),
    ({"desktop_mode": "1024x768@75", "gamma": [1.5, 2.0, 2.5]}, True, True,
     {"desktop_mode": "1280x1024@60", "gamma": {"red": 1.0, "green": 1.0, "blue": 1.0}},
     {"desktop_mode": "1024x768@75", "gamma": {"red": 1.5, "green": 2.0, "blue": 2.5}}),
    ({"genlock_method": 2, "settings": {"max_anisotropy": "4", "per_pixel_fog": "yes"}},
     False, True,
     {"genlock_method": 1, "settings": {"max_anisotropy": 16, "per_pixel_fog": False}},
     {"genlock_method": 2, "settings": {"max_anisotropy": 4, "per_pixel_fog": True}}),
]


def kt_board_utils():
    import importlib.util
    spec = importlib.util.spec_from_file_location("kt_board", os.path.join(UTILS, "kt_board.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@pytest.mark.parametrize("options, check, changed, before, after", MODULE_CASES)
def test_the_module_sets_what_differs_and_tells_before_and_after(options, check, changed,
                                                                  before, after):
    utils = kt_board_utils()
    with kt.open() as board:
        result = utils.configure(board, options, check)
        assert result == {"changed": changed, "before": before, "after": after}
        unchanged = utils.configure(board, options, check_mode=False) if not check else None
    if unchanged is not None:  # applied: the same options again change nothing
        assert unchanged == {"changed": False, "before": after, "after": after}
    else:  # check mode wrote nothing
        with kt.open() as board:
            assert str(board.desktop_mode(0)) == before["desktop_mode"]


# (options, the start of the error)
REFUSED = [
    ({"desktop_mode": "big"}, "desktop_mode: 'big' is not a mode"),
    ({"settings": {"no_such_value": 1}}, "no_such_value: no such setting"),
    ({"settings": {"genlock_mode": "slave"}}, "genlock_mode: an option of its own"),
    ({"settings": {"per_pixel_fog": "maybe"}}, "per_pixel_fog: 'maybe' is not a value"),
    ({"desktop_mode": "1234x567@60"}, "zantSetSystemCurrentVideoMode"),
]


@pytest.mark.parametrize("options, reason", REFUSED, ids=[r[1].split(":")[0] for r in REFUSED])
def test_the_module_refuses_with_a_reason(options, reason):
    utils = kt_board_utils()
    with kt.open() as board, pytest.raises(utils.ChangeError) as refused:
        utils.configure(board, options, check_mode=False)
    assert str(refused.value).startswith(reason), str(refused.value)


def test_the_facts_name_the_board_genlock_timing_desktop_and_gamma():
    utils = kt_board_utils()
    with kt.open() as board:
        board.set_gamma(kt.VideoOut.PRIMARY, 1.8)
        facts = utils.facts(board)
    assert json.loads(json.dumps(facts)) == facts  # what Ansible can carry
    assert facts["model"] == "Vantix 720q" and facts["chips"] == 4
    assert facts["genlock"] == {"mode": "master", "method": 1, "locked": True,
                                "sync_state": "aligned", "swap_interval": 1}
    assert facts["timing"]["mode"] == facts["desktop_mode"] == "1280x1024@60"
    assert facts["gamma"]["primary"] == {"red": 1.8, "green": 1.8, "blue": 1.8}
    assert facts["errors"] == []
