"""The Prometheus exporter: its metrics over HTTP, scrape errors counted and
never fatal, and a real Prometheus server reading a sample back."""
import json
import os
import re
import shutil
import socket
import subprocess
import time
import urllib.parse
import urllib.request

import pytest
from prometheus_client.parser import text_string_to_metric_families

import kt
from conftest import ktsim


@pytest.fixture
def exporter():
    """Starts `ktstat export` on a free port; yields its metrics URL."""
    process = subprocess.Popen([os.environ["KTSTAT"], "export", "--listen", "127.0.0.1:0"],
                               stderr=subprocess.PIPE, text=True)
    try:
        line = process.stderr.readline()
        found = re.search(r"http://[^ ]+/metrics", line)
        assert found, line
        yield found.group(0)
    finally:
        process.terminate()
        process.wait(timeout=10)
        process.stderr.close()


def scrape(url):
    with urllib.request.urlopen(url, timeout=30) as answer:
        assert answer.status == 200
        text = answer.read().decode()
    samples = {}
    for family in text_string_to_metric_families(text):
        for sample in family.samples:
            key = (sample.name, tuple(sorted((k, v) for k, v in sample.labels.items()
                                             if k not in ("host", "model"))))
            samples[key] = (sample.value, sample.labels)
    return samples


def value(samples, name, **labels):
    return samples[(name, tuple(sorted(labels.items())))][0]


def test_metrics_of_the_board(exporter):
    with kt.open() as board:
        board.sync_mode = kt.SyncMode.COMPOSITE
        board.chanlock_mode = kt.ChanlockMode.SLAVE
        refresh = board.current_timing.v_refresh
    ktsim("sensor", "set", "0", "0", "100", "0", "0", "135", "0", "0", "0", "0", "0", "0")
    samples = scrape(exporter)
    # (metric, labels, value)
    for name, labels, expected in [
        ("kt_up", {}, 1), ("kt_chips", {}, 4), ("kt_genlock_mode", {}, 1),
        ("kt_genlock_method", {}, 1), ("kt_chanlock_mode", {}, 3), ("kt_sync_mode", {}, 1),
        ("kt_refresh_hz", {}, refresh), ("kt_fan_speed_rpm", {"fan": "r1"}, 2354),
        ("kt_temperature_celsius", {"sensor": "fpga"}, pytest.approx(65.066)),
        ("kt_scrape_errors_total", {}, 0),
    ]:
        assert value(samples, name, **labels) == expected, name
    labels = samples[("kt_chips", ())][1]
    assert labels == {"host": socket.gethostname(), "model": "Vantix 720q"}
    for name in ("kt_up", "kt_scrape_errors_total", "kt_temperature_celsius"):
        assert {k: v for k, v in samples[next(key for key in samples if key[0] == name)][1]
                .items() if k in ("host", "model")} == labels, name
    assert sum(1 for name, _ in samples if name == "kt_temperature_celsius") == 8


def test_each_scrape_reads_the_board_afresh(exporter):
    assert value(scrape(exporter), "kt_genlock_mode") == kt.GenlockMode.MASTER
    with kt.open() as board:
        board.genlock_mode = kt.GenlockMode.SLAVE_EXTERNAL
    assert value(scrape(exporter), "kt_genlock_mode") == kt.GenlockMode.SLAVE_EXTERNAL


# Machines whose reads fail: (preset, fault, kt_up, metrics that must be absent).
FAILING = [
    ("720q", "escape=0x6000060:0x80000024:fail", 1, ["kt_sync_mode"]),  # the sync mode read
    ("no-board", None, 0, ["kt_chips", "kt_temperature_celsius"]),
]


@pytest.mark.parametrize("machine, fault, up, absent", FAILING, ids=[f[0] for f in FAILING])
def test_scrape_errors_are_counted_never_fatal(preset, exporter, machine, fault, up, absent):
    preset(machine)
    if fault:
        ktsim("fault", "on", fault)
    first = scrape(exporter)
    second = scrape(exporter)  # the exporter still answers
    assert value(first, "kt_up") == up and value(second, "kt_up") == up
    errors = value(first, "kt_scrape_errors_total")
    assert errors > 0 and value(second, "kt_scrape_errors_total") == 2 * errors
    for name in absent:
        assert not any(key[0] == name for key in second)


def collector_samples(collector):
    """{(metric, labels other than host and model): value} of one scrape, in this process."""
    return {(sample.name, tuple(sorted((k, v) for k, v in sample.labels.items()
                                       if k not in ("host", "model")))): sample.value
            for family in collector.collect() for sample in family.samples}


def test_what_a_stock_adapter_does_not_offer_is_no_scrape_error(preset, capsys):
    from kt.exporter import BoardCollector
    preset("radeon-9800pro")
    collector = BoardCollector(kt.open)
    for _ in range(2):
        samples = collector_samples(collector)
        assert samples[("kt_up", ())] == 1 and samples[("kt_chips", ())] == 1
        assert samples[("kt_scrape_errors_total", ())] == 0
        assert not any(name in ("kt_genlock_mode", "kt_sync_mode") for name, _ in samples)
    assert capsys.readouterr().err == ""


def test_a_mode_no_name_stands_for_is_exported_as_its_number(capsys):
    from kt.exporter import BoardCollector
    ktsim("driver", "set", "0", "genlockMode", "7")
    ktsim("driver", "set", "0", "chanlockMode", "12")
    samples = collector_samples(BoardCollector(kt.open))
    assert samples[("kt_up", ())] == 1 and samples[("kt_scrape_errors_total", ())] == 0
    assert samples[("kt_genlock_mode", ())] == 7 and samples[("kt_chanlock_mode", ())] == 12
    assert samples[("kt_chips", ())] == 4
    assert capsys.readouterr().err == ""


def foreign_env():
    """The environment for programs not ours: no sanitizer runtime preloaded."""
    return {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@pytest.mark.skipif(shutil.which("prometheus") is None, reason="Debian's prometheus missing")
def test_a_prometheus_server_reads_a_sample_back(tmp_path, exporter):
    target = urllib.parse.urlparse(exporter).netloc
    config = tmp_path / "prometheus.yml"
    config.write_text(json.dumps({  # JSON is YAML
        "global": {"scrape_interval": "1s", "evaluation_interval": "1s"},
        "scrape_configs": [{"job_name": "kt", "static_configs": [{"targets": [target]}]}],
    }))
    port = free_port()
    server = subprocess.Popen(
        ["prometheus", f"--config.file={config}", f"--storage.tsdb.path={tmp_path / 'data'}",
         f"--web.listen-address=127.0.0.1:{port}"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=foreign_env())
    query = f"http://127.0.0.1:{port}/api/v1/query?" + urllib.parse.urlencode(
        {"query": 'kt_chips{job="kt"}'})
    try:
        deadline = time.monotonic() + 60
        result = []
        while not result and time.monotonic() < deadline:
            time.sleep(0.5)
            try:
                with urllib.request.urlopen(query, timeout=5) as answer:
                    result = json.load(answer)["data"]["result"]
            except OSError:
                continue  # the server is still starting
        assert result, "Prometheus never stored a sample"
        assert result[0]["value"][1] == "4"
        assert result[0]["metric"]["model"] == "Vantix 720q"
        assert result[0]["metric"]["instance"] == target
    finally:
        server.terminate()
        server.wait(timeout=30)


MONITORING = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "monitoring")


def metric_names(expression):
    return set(re.findall(r"\bkt_[a-z_]+", expression))


def test_the_shipped_dashboard_and_alerts_use_metrics_the_exporter_serves(exporter):
    served = {name for name, _ in scrape(exporter)}
    dashboard = json.load(open(os.path.join(MONITORING, "grafana-dashboard.json")))
    used = set()
    for panel in dashboard["panels"]:
        for target in panel["targets"]:
            used |= metric_names(target["expr"])
    with open(os.path.join(MONITORING, "kt-alerts.yml")) as alerts:
        used |= metric_names(alerts.read())
    assert used and used <= served


@pytest.mark.skipif(shutil.which("promtool") is None, reason="Debian's prometheus missing")
def test_the_shipped_prometheus_configuration_is_valid():
    subprocess.run(["promtool", "check", "config", os.path.join(MONITORING, "prometheus.yml")],
                   check=True, capture_output=True, env=foreign_env())


def promtool_test(tmp_path, tests):
    """Runs `promtool test rules` on the shipped alerts with these tests."""
    rules = os.path.abspath(os.path.join(MONITORING, "kt-alerts.yml"))
    config = tmp_path / "kt-alerts.test.yml"
    config.write_text(json.dumps({"rule_files": [rules], "evaluation_interval": "1m",
                                  "tests": tests}))  # JSON is YAML
    done = subprocess.run(["promtool", "test", "rules", str(config)], capture_output=True,
                          text=True, env=foreign_env())
    assert done.returncode == 0, done.stdout + done.stderr


def wall(name, *modes):
    """Input series: one machine of the wall per genlock mode, 10 minutes long."""
    return [{"series": f'kt_genlock_mode{{wall="{name}",host="{name}{i}"}}',
             "values": f"{mode}x10"} for i, mode in enumerate(modes)]


def masters_alert(name, count):
    return {"exp_labels": {"wall": name},
            "exp_annotations": {"summary": f"wall {name} has {count} genlock masters "
                                           "instead of one"}}


@pytest.mark.skipif(shutil.which("promtool") is None, reason="Debian's prometheus missing")
def test_the_genlock_master_alert_fires_for_none_and_for_two(tmp_path):
    # (wall, genlock modes of its machines, alerts expected)
    walls = [("dome", (0, 0, 2), [masters_alert("dome", 0)]),
             ("cave", (1, 0, 0), []),
             ("twin", (1, 1, 0), [masters_alert("twin", 2)])]
    promtool_test(tmp_path, [{
        "interval": "1m",
        "input_series": [series for name, modes, _ in walls for series in wall(name, *modes)],
        "alert_rule_test": [{"eval_time": "5m", "alertname": "KtGenlockMasterCount",
                             "exp_alerts": [a for _, _, alerts in walls for a in alerts]}],
    }])


@pytest.mark.skipif(shutil.which("promtool") is None, reason="Debian's prometheus missing")
def test_the_dashboard_counts_genlock_masters_also_when_there_is_none(tmp_path):
    dashboard = json.load(open(os.path.join(MONITORING, "grafana-dashboard.json")))
    panel = next(p for p in dashboard["panels"] if p["title"] == "Genlock masters")
    expr = panel["targets"][0]["expr"].replace("$host", ".*")
    promtool_test(tmp_path, [{"interval": "1m", "input_series": wall("dome", *modes),
                              "promql_expr_test": [{"expr": expr, "eval_time": "5m",
                                                    "exp_samples": [{"labels": "{}",
                                                                     "value": count}]}]}
                             for modes, count in (((0, 2), 0), ((1, 0), 1), ((1, 1), 2))])
