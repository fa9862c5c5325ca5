"""The Prometheus exporter: its metrics over HTTP, scrape errors counted and
never fatal, and a real Prometheus server reading a sample back."""
import http.client
import json
import os
import re
import shutil
import socket
import subprocess
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

from concurrent.futures import ThreadPoolExecutor

import pytest
from prometheus_client.parser import text_string_to_metric_families

import kt
from conftest import ktsim


def start_exporter(*options):
    """Starts `ktstat export` on a free port; returns the process and its metrics URL."""
    process = subprocess.Popen([os.environ["KTSTAT"], "export", "--listen", "127.0.0.1:0",
                                *options], stderr=subprocess.PIPE, text=True)
    line = process.stderr.readline()
    found = re.search(r"http://[^ ]+/metrics", line)
    if not found:
        stop(process)
    assert found, line
    return process, found.group(0)


def stop(process):
    process.terminate()
    process.wait(timeout=10)
    process.stderr.close()


@pytest.fixture
def exporter():
    """Starts `ktstat export` on a free port; yields its metrics URL."""
    process, url = start_exporter()
    try:
        yield url
    finally:
        stop(process)


def scrape(url):
    with urllib.request.urlopen(url, timeout=30) as answer:
        assert answer.status == 200
        text = answer.read().decode()
    samples = {}
    for family in text_string_to_metric_families(text):
        for sample in family.samples:
            key = (sample.name, tuple(sorted((k, v) for k, v in sample.labels.items()
                                             if k != "host")))
            samples[key] = (sample.value, sample.labels)
    return samples


def value(samples, name, **labels):
    return samples[(name, tuple(sorted(labels.items())))][0]


@pytest.mark.parametrize("status, state", [(0, "aligned"), (3, "timing differs"),
                                           (7, "status 7")])
def test_the_sync_state_names_why_a_board_is_not_aligned(exporter, status, state):
    ktsim("driver", "set", "0", "verticalSyncAlignStatus", str(status))
    samples = scrape(exporter)
    assert value(samples, "kt_sync_aligned") == (1 if status == 0 else 0)
    states = {dict(labels)["state"]: sample for (name, labels), (sample, _) in samples.items()
              if name == "kt_sync_state"}
    assert states == {name: (1 if name == state else 0) for name in
                      ("aligned", "no master", "more than one master", "timing differs")
                      + (() if status < 4 else (state,))}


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
        ("kt_swap_interval", {}, 1), ("kt_genlock_locked", {}, 1), ("kt_sync_aligned", {}, 1),
        ("kt_sync_state", {"state": "aligned"}, 1), ("kt_sync_state", {"state": "no master"}, 0),
        ("kt_video_timing", {"parameter": "h_total"}, 1688),
        ("kt_video_timing", {"parameter": "pixel_clock_khz"}, 108000),
        ("kt_read_errors_total", {"reading": "sync_mode"}, 0),
        ("kt_board_info", {"model": "Vantix 720q", "chips": "4", "device_id": "0x508",
                           "driver_version": "6.14.10"}, 1),
    ]:
        assert value(samples, name, **labels) == expected, name
    assert {labels["host"] for _, labels in samples.values()} == {socket.gethostname()}
    assert sum(1 for name, _ in samples if name == "kt_temperature_celsius") == 8
    assert all(value == 0 for (name, _), (value, _) in samples.items()
               if name == "kt_read_errors_total")


def test_each_scrape_reads_the_board_afresh(exporter):
    assert value(scrape(exporter), "kt_genlock_mode") == kt.GenlockMode.MASTER
    with kt.open() as board:
        board.genlock_mode = kt.GenlockMode.SLAVE_EXTERNAL
    assert value(scrape(exporter), "kt_genlock_mode") == kt.GenlockMode.SLAVE_EXTERNAL


# Machines whose reads fail: (name, preset, fault, the readings that fail, metrics
# that must be absent). kt_up is 0 on each.
EVERY_DRIVER_READ = ["device_id", "chips", "genlock_mode", "genlock_method", "chanlock_mode",
                     "sync_mode", "swap_interval", "vertical_sync", "timing", "sensors", "gamma"]
FAILING = [
    ("sync mode read", "720q", "escape=0x6000060:0x80000024:fail", ["sync_mode"],
     ["kt_sync_mode"]),
    ("every driver read", "720q", "escape=0x6000060:fail", EVERY_DRIVER_READ,
     ["kt_chips", "kt_genlock_mode", "kt_board_info", "kt_temperature_celsius",
      "kt_video_timing", "kt_genlock_locked", "kt_sync_aligned", "kt_sync_state"]),
    ("no board", "no-board", None, ["open"], ["kt_chips", "kt_temperature_celsius"]),
]


@pytest.mark.parametrize("machine, fault, failing, absent", [f[1:] for f in FAILING],
                         ids=[f[0] for f in FAILING])
def test_read_errors_are_counted_per_reading_never_fatal(preset, exporter, machine, fault,
                                                         failing, absent):
    preset(machine)
    if fault:
        ktsim("fault", "on", fault)
    first = scrape(exporter)
    second = scrape(exporter)  # the exporter still answers
    assert value(first, "kt_up") == 0 and value(second, "kt_up") == 0
    counts = {labels[0][1]: count for (name, labels), (count, _) in second.items()
              if name == "kt_read_errors_total"}
    assert {reading for reading, count in counts.items() if count} == set(failing)
    for reading in failing:  # every scrape counts again
        assert counts[reading] == 2 * value(first, "kt_read_errors_total", reading=reading)
    for name in absent:
        assert not any(key[0] == name for key in second)


def test_a_failing_read_starts_no_new_series_and_up_comes_back(exporter):
    """Every series a scrape of a failing board answers was there when it
    read well, with the same labels: increase() and alerts see one series."""
    healthy = scrape(exporter)
    ktsim("fault", "on", "escape=0x6000060:fail")
    failing = scrape(exporter)
    assert value(failing, "kt_up") == 0
    assert set(failing) <= set(healthy)
    assert {key: labels for key, (_, labels) in failing.items()} == \
        {key: healthy[key][1] for key in failing}
    ktsim("fault", "off", "escape=0x6000060:fail")
    again = scrape(exporter)
    assert value(again, "kt_up") == 1 and set(again) == set(healthy)


def collector_samples(collector):
    """{(metric, labels other than host): value} of one scrape, in this process."""
    return {(sample.name, tuple(sorted((k, v) for k, v in sample.labels.items()
                                       if k != "host"))): sample.value
            for family in collector.collect() for sample in family.samples}


def test_what_a_stock_adapter_does_not_offer_is_no_scrape_error(preset, capsys):
    from kt.exporter import BoardCollector
    preset("radeon-9800pro")
    collector = BoardCollector(kt.open)
    for _ in range(2):
        samples = collector_samples(collector)
        assert samples[("kt_up", ())] == 1 and samples[("kt_chips", ())] == 1
        assert not any(count for (name, _), count in samples.items()
                       if name == "kt_read_errors_total")
        assert ("kt_genlock_locked", ()) not in samples
        assert not any(name == "kt_sync_state" for name, _ in samples)
        assert not any(name in ("kt_genlock_mode", "kt_sync_mode") for name, _ in samples)
    assert capsys.readouterr().err == ""


def test_a_mode_no_name_stands_for_is_exported_as_its_number(capsys):
    from kt.exporter import BoardCollector
    ktsim("driver", "set", "0", "genlockMode", "7")
    ktsim("driver", "set", "0", "chanlockMode", "12")
    samples = collector_samples(BoardCollector(kt.open))
    assert samples[("kt_up", ())] == 1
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
    return {"exp_labels": {"wall": name, "severity": "critical"},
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


def dashboard_expressions():
    """(panel title, expression) of every query of the shipped dashboard."""
    dashboard = json.load(open(os.path.join(MONITORING, "grafana-dashboard.json")))
    return [(panel["title"], target["expr"]) for panel in dashboard["panels"]
            for target in panel["targets"]]


@pytest.mark.skipif(shutil.which("promtool") is None, reason="Debian's prometheus missing")
def test_the_dashboard_counts_genlock_masters_per_wall_also_when_there_is_none(tmp_path):
    expr = next(e for title, e in dashboard_expressions() if title == "Genlock masters")
    expr = expr.replace("$wall", ".*").replace("$host", ".*")
    # Walls side by side, each with its genlock modes and its count of masters.
    walls = [("dome", (0, 2), 0), ("cave", (1, 0), 1), ("twin", (1, 1), 2)]
    promtool_test(tmp_path, [{
        "interval": "1m",
        "input_series": [series for name, modes, _ in walls for series in wall(name, *modes)],
        "promql_expr_test": [{"expr": expr, "eval_time": "5m",
                              "exp_samples": [{"labels": f'{{wall="{name}"}}', "value": count}
                                              for name, _, count in walls]}],
    }])


def test_every_dashboard_query_honours_the_wall_and_host_filters():
    for title, expr in dashboard_expressions():
        selectors = re.findall(r"\bkt_[a-z_]+(\{[^}]*\})?", expr)
        assert selectors, title
        for selector in selectors:
            assert 'wall=~"$wall"' in selector and 'host=~"$host"' in selector, (title, expr)


@pytest.mark.parametrize("path, status", [("/metrics", 200), ("/", 200), ("/other", 404),
                                          ("/metrics/x", 404), ("/favicon.ico", 404)])
def test_only_the_metrics_and_the_index_answer(exporter, path, status):
    url = exporter.replace("/metrics", path)
    try:
        with urllib.request.urlopen(url, timeout=30) as answer:
            got, body = answer.status, answer.read().decode()
    except urllib.error.HTTPError as error:
        got, body = error.code, error.read().decode()
    assert got == status
    if path == "/":
        assert 'href="/metrics"' in body
    if status == 404:
        assert "kt_up" not in body


def test_the_host_label_can_be_named():
    process, url = start_exporter("--host", "ig07")
    try:
        samples = scrape(url)
    finally:
        stop(process)
    assert {labels["host"] for _, labels in samples.values()} == {"ig07"}


def connect(url):
    """A TCP connection to the exporter at `url`."""
    where = urllib.parse.urlparse(url)
    return socket.create_connection((where.hostname, where.port), timeout=60)


@pytest.mark.parametrize("sent", [b"", b"GET /met"], ids=["nothing", "half a request"])
def test_a_client_that_sends_nothing_holds_up_nobody(exporter, sent):
    idle = [connect(exporter) for _ in range(3)]
    try:
        for connection in idle:
            connection.sendall(sent)
        assert value(scrape(exporter), "kt_up") == 1
    finally:
        for connection in idle:
            connection.close()


def test_many_clients_at_once_are_all_answered(exporter):
    with ThreadPoolExecutor(max_workers=50) as pool:
        answers = list(pool.map(lambda _: scrape(exporter), range(100)))
    assert all(value(samples, "kt_up") == 1 for samples in answers)
    # The board is read by one scrape at a time: none of them failed.
    errors = [count for samples in answers
              for (name, _), (count, _) in samples.items() if name == "kt_read_errors_total"]
    assert errors and not any(errors)


def request(url, method, path="/metrics"):
    where = urllib.parse.urlparse(url)
    connection = http.client.HTTPConnection(where.hostname, where.port, timeout=60)
    try:
        connection.request(method, path, body=b"" if method in ("POST", "PUT") else None)
        answer = connection.getresponse()
        return answer.status, dict(answer.getheaders()), answer.read()
    finally:
        connection.close()


@pytest.mark.parametrize("method", ["POST", "PUT", "DELETE", "OPTIONS", "PATCH"])
def test_only_get_and_head_are_answered(exporter, method):
    status, headers, body = request(exporter, method)
    assert (status, headers["Allow"], body) == (405, "GET, HEAD", b"")
    assert value(scrape(exporter), "kt_up") == 1  # and the exporter goes on


@pytest.mark.parametrize("path, status", [("/metrics", 200), ("/", 200), ("/other", 404)])
def test_head_answers_the_headers_of_get(exporter, path, status):
    got, headers, body = request(exporter, "HEAD", path)
    assert (got, body) == (status, b"")
    get_status, get_headers, get_body = request(exporter, "GET", path)
    assert get_status == status and get_headers["Content-Type"] == headers["Content-Type"]
    assert int(headers["Content-Length"]) > 0 and get_body


def test_a_silent_connection_is_dropped():
    from kt.exporter import make_server_for
    server = make_server_for("127.0.0.1", 0, kt.open, timeout=0.2)
    serving = threading.Thread(target=server.serve_forever)
    serving.start()
    try:
        with socket.create_connection(("127.0.0.1", server.server_port), timeout=60) as idle:
            idle.sendall(b"GET /metrics HTTP/1.1\r\n")  # and never the end of the request
            assert idle.recv(1) == b""  # the exporter closed it
    finally:
        server.shutdown()
        serving.join()
        server.server_close()


def ipv6_loopback():
    try:
        with socket.socket(socket.AF_INET6) as probe:
            probe.bind(("::1", 0))
        return True
    except OSError:
        return False


@pytest.mark.skipif(not ipv6_loopback(), reason="no IPv6 loopback address here")
def test_an_ipv6_address_in_brackets_is_served():
    process, url = start_exporter("--listen", "[::1]:0")
    try:
        assert url.startswith("http://[::1]:")
        assert value(scrape(url), "kt_up") == 1
    finally:
        stop(process)
