"""The shipped alerts judged by `promtool test rules` on walls of one, two and
three machines and on two walls side by side: each scenario states every
alert that must fire, so any other alert firing fails it too."""
import json
import os
import shutil
import subprocess

import pytest

MONITORING = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "monitoring")
ALERTS = ("KtGenlockMasterCount", "KtRefreshMismatch", "KtTimingMismatch", "KtSlaveNotLocked",
          "KtBoardUnreadable", "KtExporterDown", "KtBoardHot")
TIMING = {"width": 1280, "height": 1024, "h_total": 1688, "v_total": 1066,
          "pixel_clock_khz": 108000}

pytestmark = pytest.mark.skipif(shutil.which("promtool") is None,
                                reason="Debian's prometheus missing")


SYNC_STATES = ("aligned", "no master", "more than one master", "timing differs")


def machine(wall, host, mode=0, refresh=60, sync="aligned", up=1, scraped=1, fpga=60, **timing):
    """A machine's series, as its exporter and Prometheus give them: `mode`
    its genlock mode, `up` kt_up, `scraped` Prometheus's own up."""
    target = {"wall": wall, "host": host, "job": "kt", "instance": f"{host}:9477"}
    series = [("up", {k: v for k, v in target.items() if k != "host"}, scraped)]
    if scraped:
        series += [("kt_up", target, up), ("kt_genlock_mode", target, mode),
                   ("kt_refresh_hz", target, refresh),
                   ("kt_temperature_celsius", dict(target, sensor="fpga"), fpga),
                   ("kt_temperature_celsius", dict(target, sensor="lm80"), 40)]
        series += [("kt_sync_state", dict(target, state=state), int(state == sync))
                   for state in SYNC_STATES]
        series += [("kt_video_timing", dict(target, parameter=name), timing.get(name, value))
                   for name, value in TIMING.items()]
    return series


def master(wall, host, **values):
    return machine(wall, host, mode=1, **values)


def healthy(wall, size):
    """A wall of `size` machines: one master, every other a locked slave."""
    return [master(wall, f"{wall}1")] + [machine(wall, f"{wall}{i}") for i in range(2, size + 1)]


def alert(name, labels, summary):
    severity = "warning" if name == "KtBoardHot" else "critical"
    return name, {"exp_labels": dict(labels, severity=severity),
                  "exp_annotations": {"summary": summary}}


def masters(wall, count):
    return alert("KtGenlockMasterCount", {"wall": wall},
                 f"wall {wall} has {count} genlock masters instead of one")


def on_host(name, wall, host, text, **labels):
    labels = dict({"wall": wall, "host": host, "job": "kt", "instance": f"{host}:9477"}, **labels)
    return alert(name, labels, f"{host} on wall {wall}: {text}")


# (scenario, machines, the alerts that must fire)
SCENARIOS = [
    ("one machine, master", healthy("solo", 1), []),
    ("one machine, no master", [machine("solo", "solo1")], [masters("solo", 0)]),
    ("one master that is not locked", [master("solo", "solo1", sync="no master")], []),
    ("two machines", healthy("pair", 2), []),
    ("two masters", [master("pair", "pair1"), master("pair", "pair2")], [masters("pair", 2)]),
    ("two refresh rates", [master("pair", "pair1"), machine("pair", "pair2", refresh=75)],
     [alert("KtRefreshMismatch", {"wall": "pair"}, "wall pair runs more than one refresh rate")]),
    ("a slave not locked", [master("pair", "pair1"),
                            machine("pair", "pair2", sync="timing differs")],
     [alert("KtSlaveNotLocked", {"wall": "pair", "host": "pair2", "job": "kt",
                                  "instance": "pair2:9477", "state": "timing differs"},
            "pair2 on wall pair is a genlock slave out of sync: timing differs")]),
    ("three machines", healthy("trio", 3), []),
    ("a different timing", [master("trio", "trio1"), machine("trio", "trio2"),
                            machine("trio", "trio3", h_total=1800)],
     [alert("KtTimingMismatch", {"wall": "trio", "parameter": "h_total"},
            "wall trio runs more than one h_total of timing")]),
    ("a board that cannot be read", [master("trio", "trio1"), machine("trio", "trio2", up=0),
                                     machine("trio", "trio3")],
     [on_host("KtBoardUnreadable", "trio", "trio2",
              "the board cannot be read (see kt_read_errors_total)")]),
    ("an exporter down", [master("trio", "trio1"), machine("trio", "trio2"),
                          machine("trio", "trio3", scraped=0)],
     [alert("KtExporterDown", {"wall": "trio", "job": "kt", "instance": "trio3:9477"},
            "trio3:9477 on wall trio: the exporter does not answer")]),
    ("a hot sensor", [master("trio", "trio1"), machine("trio", "trio2", fpga=92.4),
                      machine("trio", "trio3")],
     [on_host("KtBoardHot", "trio", "trio2", "sensor fpga at 92 °C", sensor="fpga")]),
    ("two healthy walls side by side, each at its own refresh",
     healthy("dome", 3) + [master("cave", "cave1", refresh=75),
                           machine("cave", "cave2", refresh=75)], []),
    ("two walls side by side, one with two masters and one with none",
     healthy("dome", 3) + [master("cave", "cave1"), master("cave", "cave2"),
                           machine("bay", "bay1"), machine("bay", "bay2")],
     [masters("cave", 2), masters("bay", 0)]),
    ("two walls side by side, a slave of one unlocked and hot",
     healthy("dome", 2) + [master("cave", "cave1"),
                           machine("cave", "cave2", sync="no master", fpga=90)],
     [alert("KtSlaveNotLocked", {"wall": "cave", "host": "cave2", "job": "kt",
                                  "instance": "cave2:9477", "state": "no master"},
            "cave2 on wall cave is a genlock slave out of sync: no master"),
      on_host("KtBoardHot", "cave", "cave2", "sensor fpga at 90 °C", sensor="fpga")]),
]


def series_text(name, labels, value):
    inner = ",".join(f'{key}="{text}"' for key, text in labels.items())
    return {"series": f"{name}{{{inner}}}", "values": f"{value}x10"}


def foreign_env():
    """The environment for programs not ours: no sanitizer runtime preloaded."""
    return {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


@pytest.mark.parametrize("scenario, machines, expected", SCENARIOS,
                         ids=[s[0] for s in SCENARIOS])
def test_the_alerts_of_a_wall(tmp_path, scenario, machines, expected):
    config = tmp_path / "kt-alerts.test.yml"
    config.write_text(json.dumps({  # JSON is YAML
        "rule_files": [os.path.abspath(os.path.join(MONITORING, "kt-alerts.yml"))],
        "evaluation_interval": "1m",
        "tests": [{
            "interval": "1m",
            "input_series": [series_text(*one) for series in machines for one in series],
            "alert_rule_test": [{"eval_time": "10m", "alertname": name,
                                 "exp_alerts": [a for n, a in expected if n == name]}
                                for name in ALERTS],
        }],
    }))
    done = subprocess.run(["promtool", "test", "rules", str(config)], capture_output=True,
                          text=True, env=foreign_env())
    assert done.returncode == 0, done.stdout + done.stderr


def test_every_alert_carries_the_wall():
    """Every alert of every scenario names its wall; every alert is tried."""
    fired = [(name, body) for _, _, expected in SCENARIOS for name, body in expected]
    assert {name for name, _ in fired} == set(ALERTS)
    assert all(body["exp_labels"].get("wall") for _, body in fired)
