"""Registry writes from many processes at once, each holding two connections
to the registry (one through _zant, one through _obx), while another process
keeps rewriting machine.json: every write acknowledged is kept, and no call
fails."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
WRITER = os.path.join(HERE, "registry_writer.py")
WRITERS = 8
WRITES = int(os.environ.get("KT_REGISTRY_WRITES", "60"))  # each; more for a longer run
# A fault none of the writers meets (the sync mode's read): switching it on
# and off only rewrites machine.json.
UNMET_FAULT = "escape=0x6000060:0x80000024:fail"


@pytest.fixture
def short_home(monkeypatch):
    """A home with a short path: the device library takes configuration
    file names of at most 80 characters, and the home's samples are used."""
    directory = tempfile.mkdtemp(prefix="kr", dir="/tmp")
    home = os.path.join(directory, "h")
    monkeypatch.setenv("KTSIM_HOME", home)
    ktsim("init", "--preset", "720q")
    path = os.path.join(home, "machine.json")
    with open(path) as f:
        machine = json.load(f)
    machine["clock"] = "virtual"  # a configuration load settles at once
    with open(path, "w") as f:
        json.dump(machine, f)
    yield home
    shutil.rmtree(directory, ignore_errors=True)


def ktsim(*args):
    subprocess.run([os.environ["KTSIM_TOOL"], *args], check=True, stdout=subprocess.DEVNULL)


def rewrite_machine_until(done):
    rewrites = 0
    while not done.is_set():
        ktsim("fault", "on", UNMET_FAULT)
        ktsim("fault", "off", UNMET_FAULT)
        rewrites += 2
    return rewrites


def test_every_acknowledged_write_is_kept_while_machine_json_is_rewritten(short_home):
    done = threading.Event()
    rewrites = []
    rewriter = threading.Thread(target=lambda: rewrites.append(rewrite_machine_until(done)))
    device_lock = os.path.join(os.path.dirname(short_home), "device.lock")
    writers = [subprocess.Popen([sys.executable, WRITER, str(w), str(WRITES), device_lock],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
               for w in range(WRITERS)]
    try:
        rewriter.start()
        outputs = [writer.communicate(timeout=300) for writer in writers]
    finally:
        done.set()
        for writer in writers:
            writer.kill()
            writer.wait()
        if rewriter.is_alive():
            rewriter.join()
    reports = []
    for writer, (out, err) in zip(writers, outputs):
        assert writer.returncode == 0 and err == "", err
        reports.append(json.loads(out))
    totals = {key: sum(r[key] for r in reports) for key in ("writes", "failed", "lost")}
    print(f"writers {WRITERS}, machine.json rewrites {rewrites[0]}, writes {totals['writes']}, "
          f"failed {totals['failed']}, lost {totals['lost']}")
    assert rewrites[0] > 0
    assert (totals["failed"], totals["lost"]) == (0, 0), reports
    # What each writer stored last is what the registry holds now.
    for number, report in enumerate(reports):
        held = subprocess.run([sys.executable, WRITER, "--read", str(number)],
                              capture_output=True, text=True, check=True).stdout
        assert json.loads(held) == [0, report["last"]], number
