"""`ktsim show --json` against its JSON Schema (tools/ktsim/show.schema.json),
on machines of every shape and with every part of the driver state in use,
and the schema itself: it must notice a field renamed, dropped or added."""
import copy
import json
import os
import subprocess

import jsonschema
import pytest

SCHEMA_PATH = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "ktsim",
                           "show.schema.json")


def ktsim(*args, check=True):
    done = subprocess.run([os.environ["KTSIM_TOOL"], *args], capture_output=True, text=True)
    if check:
        assert done.returncode == 0, done.stderr
    return done


@pytest.fixture(scope="module")
def validator():
    with open(SCHEMA_PATH) as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    return jsonschema.Draft202012Validator(schema)


@pytest.fixture
def home(tmp_path, monkeypatch):
    monkeypatch.setenv("KTSIM_HOME", str(tmp_path / "ktsim"))
    return tmp_path / "ktsim"


def shown():
    return json.loads(ktsim("show", "--json").stdout)


@pytest.mark.parametrize("preset", ["720q", "710d-64", "radeon-9800pro", "stock-before-board",
                                    "board-before-stock", "no-board"])
def test_every_machine_shape_matches_the_schema(home, validator, preset):
    ktsim("init", "--preset", preset, "--force")
    validator.validate(shown())


def test_a_busy_machine_matches_the_schema(home, validator):
    ktsim("init", "--preset", "board-before-stock", "--force")
    ktsim("trace", "on")
    ktsim("fault", "on", "escape=0x6000060:0x80000009:fail")
    ktsim("fault", "on", "registry=readonly:HKLM\\SOFTWARE")
    ktsim("driver", "set", "0", "customModeCount", "1")
    ktsim("driver", "set", "0", "gammaValues", "0x7fc00000", "0x40000000", "0x3f800000",
          "0x3f800000", "0x3f800000", "0x3f800000")
    ktsim("driver", "set", "0", "videoOverlapEnable", "1")
    ktsim("driver", "set", "0", "genlockMode", "7")
    ktsim("sensor", "set", "0", "1", "100", "90", "135", "255", "100", "200", "50", "0", "100",
          "100")
    document = shown()
    validator.validate(document)
    board = document["displays"][0]["board"]
    assert board["gamma"][0]["values"] == [None, 2.0, 1.0]  # NaN has no JSON form
    assert board["sync"]["genlockMode"] == {"value": 7}     # a value without a name
    assert len(board["videoModes"]["customModes"]) == 1
    assert board["sensors"][1]["pinned"] is True
    assert document["machine"]["trace"] is True
    assert document["faults"] == ["escape=0x6000060:0x80000009:fail", "registry=readonly:SOFTWARE"]
    assert document["displays"][1]["board"] is None
    assert document["displays"][1]["stockGammaLoaded"] is False


@pytest.mark.parametrize("change", ["rename", "drop", "add", "hex id"])
def test_the_schema_notices_a_changed_document(home, validator, change):
    ktsim("init", "--preset", "720q", "--force")
    document = shown()
    broken = copy.deepcopy(document)
    sync = broken["displays"][0]["board"]["sync"]
    if change == "rename":
        sync["vsyncAlignStatus"] = sync.pop("verticalSyncAlignStatus")
    elif change == "drop":
        del broken["displays"][0]["board"]["timing"]["vRefresh"]
    elif change == "add":
        broken["displays"][0]["board"]["value17"] = 0
    else:
        broken["displays"][0]["deviceId"] = "0x508"
    validator.validate(document)
    with pytest.raises(jsonschema.ValidationError):
        validator.validate(broken)
