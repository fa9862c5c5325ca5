"""The simulated machine against damaged files, hostile arguments and a full
disk: each is refused or repaired with one line, never a crash."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import pytest

from conftest import ktsim

TOOL = os.environ["KTSIM_TOOL"]


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=120, **kwargs)


def custom_modes_in_a_fresh_process():
    """zantGetCustomVideoModes's answer, asked by a process of its own."""
    return run(sys.executable, "-c", "import _zant; c = _zant.zantInit(); "
               "print(_zant.zantGetCustomVideoModes(c))")


def field_offset(state, device, field, value):
    """Where `field` of `device` lies in driver.state: the word that changes
    when it is set to `value`."""
    before = state.read_bytes()
    ktsim("driver", "set", str(device), field, str(value))
    after = state.read_bytes()
    word = value.to_bytes(4, "little")
    changed = [i for i in range(0, len(before), 4)
               if before[i:i + 4] != after[i:i + 4] and after[i:i + 4] == word]
    assert len(changed) == 1
    return changed[0]


@pytest.mark.parametrize("count", [65, 100000, 0xFFFFFFFF])
def test_a_custom_mode_count_beyond_the_driver_state_is_refused(count):
    done = run(TOOL, "driver", "set", "0", "customModeCount", str(count))
    assert done.returncode == 1
    assert "customModeCount" in done.stderr and "more than the 64" in done.stderr
    assert json.loads(ktsim("driver", "get", "0", "customModeCount", "--json")) != count


@pytest.mark.parametrize("count", [65, 100000, 0xFFFFFFFF])
def test_a_garbled_custom_mode_count_makes_the_driver_state_damaged(sim_home, count):
    state = sim_home / "driver.state"
    offset = field_offset(state, 0, "customModeCount", 37)
    with open(state, "r+b") as file:
        file.seek(offset)
        file.write(count.to_bytes(4, "little"))
    done = custom_modes_in_a_fresh_process()
    assert done.returncode == 0, done.stderr  # no SIGSEGV
    assert done.stdout.strip() == "(0, [])"  # the driver started again from power-on
    assert f"customModeCount {count} is more than the 64" in done.stderr
    assert "kept as" in done.stderr


def test_make_config_leaves_what_is_not_a_regular_file_alone(tmp_path):
    target = tmp_path / "target"
    target.write_text("kept")
    link = tmp_path / "link"
    link.symlink_to(target)
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    for path in (link, fifo, tmp_path):
        done = run(TOOL, "device", "make-config", "2", "64", str(path))
        assert done.returncode == 1, path
        assert done.stderr.strip().endswith("not a regular file; left as it is"), done.stderr
    assert link.is_symlink() and target.read_text() == "kept" and fifo.is_fifo()
    assert run(TOOL, "device", "make-config", "2", "64", str(target)).returncode == 0
    assert target.stat().st_size > 64


@pytest.mark.parametrize("args, code", [
    (["3", "64"], 2), (["0", "64"], 2), (["2", str(2**32 - 1)], 2),
    (["2", "64", "/nonexistent/dir/"], 1)])
def test_make_config_bad_arguments_and_failed_writes(tmp_path, args, code):
    path = [] if len(args) == 3 else [str(tmp_path / "c.kbx")]
    done = run(TOOL, "device", "make-config", *args, *path)
    assert done.returncode == code, done.stderr
    assert len(done.stderr.strip().splitlines()) <= 2 and "terminate" not in done.stderr


def test_device_show_json_escapes_a_design_name_that_is_not_utf8(tmp_path):
    import _obx
    config = "/tmp/kd%d.kbx" % os.getpid()  # the library reads paths of up to 80 characters
    try:
        name = b"\xff\xfe design"
        subprocess.run([TOOL.encode(), b"device", b"make-config", b"2", b"64",
                        config.encode(), name], check=True, capture_output=True)
        ktsim("reg", "set", "System\\CurrentControlSet\\Services\\kbObx\\Stereo", "FPGAFile",
              "sz", config)
        path = os.path.join(os.environ["KTSIM_HOME"], "machine.json")
        machine = json.load(open(path))
        machine["clock"] = "virtual"
        json.dump(machine, open(path, "w"))
        assert _obx.obxSetMode(_obx.OBX_MODE_STEREO) == 0
        done = run(TOOL, "device", "show", "--json")
        assert done.returncode == 0, done.stderr
        assert json.loads(done.stdout)["loaded"]["design"].endswith(" design")
    finally:
        os.unlink(config)


# Namespaces let the test mount a tmpfs of its own, full, without being root.
UNSHARE = shutil.which("unshare")


def on_a_full_disk(directory, script):
    """Runs the shell `script` with `directory` a tmpfs mounted for it; the
    script's FILL lines fill it up. Returns the result."""
    fill = f"dd if=/dev/zero of='{directory}/fill' bs=4k 2>/dev/null || true"
    return run(UNSHARE, "--user", "--map-root-user", "--mount", "sh", "-ec",
               f"mount -t tmpfs -o size=4m tmpfs '{directory}'\n" + script.replace("FILL", fill))


@pytest.fixture
def disk():
    """A short directory to mount a tmpfs on (the device library reads
    configuration paths of at most 80 characters)."""
    if UNSHARE is None:
        pytest.skip("unshare is missing")
    directory = tempfile.mkdtemp(prefix="kf", dir="/tmp")
    try:
        if on_a_full_disk(directory, "true").returncode != 0:
            pytest.skip("user and mount namespaces are not available here")
        yield directory
    finally:
        shutil.rmtree(directory, ignore_errors=True)


# What must be made on the full disk: (the files removed, the command).
FULL_DISK = [
    (["driver.state"], [TOOL, "show"]),
    (["driver.state", ".lock"], [TOOL, "show"]),
    (["driver.state"], [sys.executable, "-c", "import _zant; print(_zant.zantInit())"]),
    (["device.state"], [sys.executable, "-c", "import _obx; print(_obx.obxSetMode(2))"]),
]


@pytest.mark.parametrize("removed, command", FULL_DISK,
                         ids=["show", "show, lock", "zantInit", "obxSetMode"])
def test_a_full_disk_is_told_never_a_crash(disk, removed, command):
    home = f"{disk}/home"
    quoted = " ".join(f"'{word}'" for word in command)
    done = on_a_full_disk(disk, f"""
        '{TOOL}' --home '{home}' init --preset 720q >/dev/null
        cd '{home}' && rm -f {' '.join(removed)}
        FILL
        set +e
        KTSIM_HOME='{home}' {quoted}
        echo "exit $?"
        ls -a '{home}'
        """)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    status = next(line for line in lines if line.startswith("exit "))
    assert int(status.split()[1]) < 128, done.stderr  # not killed by a signal
    assert "No space left on device" in done.stderr
    assert not any(".tmp." in line for line in lines), lines


def test_a_new_home_on_a_tiny_disk_is_told_never_a_crash(disk):
    # Disks with room for a little more of a new home each time, so that one
    # of them runs out while the driver state is made.
    done = on_a_full_disk(disk, f"""
        set +e
        for pages in $(seq 40 4 120); do
            FILL
            rm -f '{disk}/fill'
            dd if=/dev/zero of='{disk}/fill' bs=4k \\
                count=$(( $(stat -f -c %a '{disk}') - pages )) 2>/dev/null
            KTSIM_HOME='{disk}/home' '{TOOL}' show >/dev/null
            echo "$pages exit $?" $(ls -a '{disk}/home')
            rm -rf '{disk}/home' '{disk}/fill'
        done
        """)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert len(lines) == 21
    for line in lines:
        assert int(line.split()[2]) < 128, line  # not killed by a signal
        assert ".tmp." not in line, line
    assert "No space left on device" in done.stderr
