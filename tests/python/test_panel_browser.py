"""The control panel in a real browser: Debian's Chromium, headless, driven
by Selenium, against `ktstat serve` on the test's own simulated machine.

The page must show what `ktsim show --json` shows, change the machine when
its controls are used, tell the library's reasons next to the control that
caused them, and refuse what the guards refuse. A screenshot of the page is
kept in $KT_TEST_ARTEFACTS (the build's test-artefacts/).
"""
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
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.select import Select
from selenium.webdriver.support.ui import WebDriverWait

import kt
from conftest import ktsim
from panel_support import OTHER_ADDRESS, browser, other_address_usable, panel, stop

WAIT = 30  # seconds a page may take to show what is awaited, however loaded the machine


def waiting(driver):
    """A wait for what the page shows. The page redraws its charts and fields
    as it refreshes, so an element found a moment ago may be gone when it is
    read: that read is tried again, as a miss is."""
    return WebDriverWait(driver, WAIT, ignored_exceptions=(StaleElementReferenceException,))


@pytest.fixture(scope="module")
def chromium():
    with browser() as driver:
        yield driver


@pytest.fixture
def served(tmp_path):
    with panel(tmp_path) as running:
        yield running


def machine():
    """The simulated board's display as `ktsim show --json` tells it."""
    return json.loads(ktsim("show", "--json"))["displays"][0]


def field(driver, name):
    return driver.find_element(By.CSS_SELECTOR, f'[data-field="{name}"]').text


def open_page(driver, url):
    """Opens a display's page and waits until its first refresh filled it."""
    driver.get(url)
    waiting(driver).until(lambda d: field(d, "sync.genlock_mode") not in ("", "…"))


def wait_for_text(driver, element_id, pattern):
    """The text of an element once it matches `pattern` (a regular expression)."""
    found = {}

    def matches(d):
        found["text"] = d.find_element(By.ID, element_id).text
        return re.search(pattern, found["text"]) is not None

    try:
        waiting(driver).until(matches)
    except Exception:
        raise AssertionError(f"#{element_id} shows {found.get('text')!r}, not /{pattern}/")
    return found["text"]


def apply(driver, control, values):
    """Fills a control's form (name -> value) and presses its Apply button."""
    form = driver.find_element(By.CSS_SELECTOR, f'form[data-control="{control}"]')
    for name, value in values.items():
        element = form.find_element(By.NAME, name)
        if element.tag_name == "select":
            Select(element).select_by_value(str(value))
        else:
            element.clear()
            element.send_keys(str(value))
    form.find_element(By.CSS_SELECTOR, "button[type=submit]").click()


def keep_screenshot(driver, name):
    where = os.environ.get("KT_TEST_ARTEFACTS")
    if where:
        os.makedirs(where, exist_ok=True)
        driver.save_screenshot(os.path.join(where, name))


def test_the_page_shows_what_the_machine_shows(chromium, tmp_path):
    with kt.open() as board:
        board.set_gamma(kt.VideoOut.PRIMARY, 2.2, 1.8, 1.0)
    with panel(tmp_path, "--sample-every", "0.2") as served:
        open_page(chromium, served.url + "display/0")
        check_the_page_against_the_machine(chromium)


def check_the_page_against_the_machine(chromium):
    shown = machine()
    board, sync = shown["board"], shown["board"]["sync"]
    current = shown["desktop"]["current"]
    for name, expected in [
        ("board.model", "Vantix 720q"),
        ("board.device_id_hex", hex(shown["deviceId"])),
        ("board.chips", str(shown["chips"])),
        ("board.driver_version", ".".join(shown["driverVersion"].split(".")[:3])),
        ("sync.genlock_mode", sync["genlockMode"]["name"]),
        ("sync.genlock_method", str(sync["genlockMethod"]["value"])),
        ("sync.swap_interval", str(sync["swapInterval"])),
        ("sync.genlock_locked", "yes"),
        ("timing.mode", "{}x{}@".format(board["timing"]["hDisplay"], board["timing"]["vDisplay"])),
        ("desktop.mode", "{width}x{height}@{refreshHz}".format(**current)),
        ("gamma.red", "2.20"), ("gamma.green", "1.80"), ("gamma.blue", "1.00"),
    ]:
        assert field(chromium, name).startswith(expected), name
    # The charts fill as the history grows: the sensors' lines, and a curve per colour.
    waiting(chromium).until(lambda d: len(d.find_elements(
        By.CSS_SELECTOR, "#temperature-chart path.series")) == 8 and all(
        path.get_attribute("d").count("L") >= 10
        for path in d.find_elements(By.CSS_SELECTOR, "#fan-chart path.series")))
    assert len(chromium.find_elements(By.CSS_SELECTOR, "#fan-chart path.series")) == 2
    assert len(chromium.find_elements(By.CSS_SELECTOR, "#gamma-chart path.series")) == 4

    def fans_as_the_machine(d):  # the thermal model moves on: compare like with like
        fans = machine()["board"]["sensors"][0]["fanRpm"]
        return f"fans r0 {fans[0]} RPM, r1 {fans[1]} RPM" in field(d, "sensors.now")

    waiting(chromium).until(fans_as_the_machine)
    assert chromium.find_element(By.ID, "stock").is_displayed() is False
    keep_screenshot(chromium, "panel.png")


def test_the_page_refreshes_by_itself(chromium, served):
    open_page(chromium, served.url + "display/0")
    ktsim("driver", "set", "0", "swapInterval", "7")
    waiting(chromium).until(lambda d: field(d, "sync.swap_interval") == "7")


@pytest.mark.parametrize("masters, shown", [(0, "no (no master)"), (1, "yes")])
def test_the_lock_says_why_a_board_is_out_of_sync(chromium, served, tmp_path, masters, shown):
    ktsim("bus", "attach", str(tmp_path / "bus"), "self")
    ktsim("driver", "set", "0", "genlockMode", "0")  # a slave, waiting for a master
    for index in range(masters):
        master = str(tmp_path / f"master{index}")
        ktsim("--home", master, "init", "--preset", "720q", "--force")
        ktsim("--home", master, "bus", "attach", str(tmp_path / "bus"), f"master{index}")
        ktsim("--home", master, "bus", "join", "--once", "--interval", "60000")
    open_page(chromium, served.url + "display/0")
    waiting(chromium).until(lambda d: field(d, "sync.genlock_locked").startswith(shown))


def test_changes_through_the_page_change_the_machine(chromium, served):
    open_page(chromium, served.url + "display/0")
    apply(chromium, "genlock_mode", {"value": "slave"})
    assert wait_for_text(chromium, "result-genlock_mode", "→") == "master → slave"
    assert machine()["board"]["sync"]["genlockMode"]["value"] == 0

    # The gamma curve is previewed while the values are typed, before anything is sent.
    form = chromium.find_element(By.CSS_SELECTOR, 'form[data-control="gamma"]')
    form.find_element(By.NAME, "red").clear()
    form.find_element(By.NAME, "red").send_keys("2.2")
    waiting(chromium).until(lambda d: d.find_elements(
        By.CSS_SELECTOR, '#gamma-chart path[data-series="preview red 2.2"]'))
    assert machine()["board"]["gamma"][0]["values"] == [1, 1, 1]
    form.find_element(By.CSS_SELECTOR, "button[type=submit]").click()
    assert wait_for_text(chromium, "result-gamma", "→") == "1.00 1.00 1.00 → 2.20 1.00 1.00"
    assert machine()["board"]["gamma"][0]["values"] == pytest.approx([2.2, 1, 1])

    apply(chromium, "desktop_mode", {"mode": "1024x768@75"})
    assert wait_for_text(chromium, "result-desktop_mode", "→") == "1280x1024@60 → 1024x768@75"
    current = machine()["desktop"]["current"]
    assert (current["width"], current["height"], current["refreshHz"]) == (1024, 768, 75)

    apply(chromium, "swap_interval", {"value": 3})
    assert wait_for_text(chromium, "result-swap_interval", "→") == "1 → 3"
    row = chromium.find_element(By.CSS_SELECTOR, 'tr[data-setting="FogPerPixel"]')
    row.find_element(By.NAME, "value").click()
    row.find_element(By.TAG_NAME, "button").click()
    assert wait_for_text(chromium, "result-setting:FogPerPixel", "→") == "off → on"
    waiting(chromium).until(lambda d: field(d, "sync.swap_interval") == "3")


def test_a_refresh_leaves_a_field_being_edited_alone(chromium, served):
    open_page(chromium, served.url + "display/0")
    field_ = chromium.find_element(By.CSS_SELECTOR, 'form[data-control="swap_interval"] [name=value]')
    assert field_.get_attribute("value") == "1"
    refresh_now = "refresh().then(arguments[0])"
    # Cleared, then refreshed before anything is typed: the field stays empty,
    # so what is typed next is the whole value, not appended to the old one.
    field_.clear()
    chromium.execute_async_script(refresh_now)
    assert field_.get_attribute("value") == ""
    field_.send_keys("3")
    chromium.execute_async_script(refresh_now)
    assert field_.get_attribute("value") == "3"


def test_a_fault_shows_its_reason_next_to_its_control(chromium, served):
    open_page(chromium, served.url + "display/0")
    ktsim("fault", "on", "escape=0x6000060:0x80000019:fail")  # setting the genlock method
    apply(chromium, "genlock_method", {"value": 2})
    text = wait_for_text(chromium, "result-genlock_method", "refused")
    assert text.startswith("refused: invalid parameter")
    assert chromium.find_element(By.ID, "result-genlock_mode").text == ""
    # Result 3: the mode is set, the cleanup program did not run.
    ktsim("fault", "on", "session=no-input-desktop")
    apply(chromium, "genlock_mode", {"value": "slave"})
    text = wait_for_text(chromium, "result-genlock_mode", "→")
    assert text == "master → slave (set, but the cleanup program did not run)"
    assert machine()["board"]["sync"]["genlockMode"]["value"] == 0


def test_a_request_without_the_csrf_token_is_refused(chromium, served):
    open_page(chromium, served.url + "display/0")
    status = chromium.execute_async_script("""
        const done = arguments[arguments.length - 1];
        fetch("/api/genlock-mode", {method: "POST", headers: {"Content-Type": "application/json"},
                                    body: JSON.stringify({value: "slave"})})
          .then(answer => done(answer.status));""")
    assert status == 403
    assert machine()["board"]["sync"]["genlockMode"]["value"] == 1


@pytest.mark.skipif(not other_address_usable(), reason=f"{OTHER_ADDRESS} is not ours: the tests "
                    "run outside their private network namespace (in_private_network.sh)")
def test_a_change_without_the_token_is_refused_on_another_address(chromium, tmp_path):
    with panel(tmp_path, "--open-reads", listen=f"{OTHER_ADDRESS}:0") as served:
        open_page(chromium, served.url + "display/0")
        apply(chromium, "genlock_mode", {"value": "slave"})
        text = wait_for_text(chromium, "result-genlock_mode", "refused")
        assert text == "refused: a change needs the panel token (Authorization: Bearer TOKEN)"
        assert machine()["board"]["sync"]["genlockMode"]["value"] == 1
        token = (tmp_path / "config" / "ktstat" / "panel-token").read_text().strip()
        chromium.find_element(By.ID, "token").send_keys(token)
        chromium.find_element(By.CSS_SELECTOR, "#token-form button").click()
        apply(chromium, "genlock_mode", {"value": "slave"})
        assert wait_for_text(chromium, "result-genlock_mode", "→") == "master → slave"
        assert token not in chromium.current_url and token not in served.log_text()
        chromium.execute_script("sessionStorage.clear()")
    assert machine()["board"]["sync"]["genlockMode"]["value"] == 0


def test_read_only_shows_no_change_control(chromium, tmp_path):
    with panel(tmp_path, "--read-only") as served:
        open_page(chromium, served.url + "display/0")
        assert chromium.find_elements(By.CSS_SELECTOR, "form.control, #settings-rows input") == []
        assert field(chromium, "board.model") == "Vantix 720q"


def test_a_stock_adapter_shows_what_it_has_and_what_it_lacks(chromium, served, preset):
    preset("radeon-9800pro")
    open_page(chromium, served.url + "display/1")
    notice = chromium.find_element(By.ID, "stock")
    assert notice.is_displayed() and "genlock mode" in field(chromium, "lacks")
    assert field(chromium, "board.model") == "other adapter"
    assert field(chromium, "sync.genlock_mode") == "n/a"
    assert re.fullmatch(r"\d+x\d+@\d+", field(chromium, "desktop.mode"))
    links = [a.text for a in chromium.find_elements(By.CSS_SELECTOR, "#displays a")]
    assert links == ["display 0 (primary)", "display 1 (secondary)"]
    form = chromium.find_element(By.CSS_SELECTOR, 'form[data-control="genlock_mode"]')
    assert not form.find_element(By.TAG_NAME, "button").is_enabled()


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@pytest.mark.skipif(shutil.which("prometheus") is None, reason="Debian's prometheus missing")
def test_the_wall_lists_what_prometheus_scrapes(chromium, tmp_path):
    exporter_port, prometheus_port = free_port(), free_port()
    exporter = subprocess.Popen([os.environ["KTSTAT"], "export", "--listen",
                                 f"127.0.0.1:{exporter_port}"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    config = tmp_path / "prometheus.yml"
    config.write_text(json.dumps({  # JSON is YAML
        "global": {"scrape_interval": "1s"},
        "scrape_configs": [{"job_name": "kt", "static_configs": [
            {"targets": [f"127.0.0.1:{exporter_port}"], "labels": {"wall": "north"}}]}]}))
    prometheus = subprocess.Popen(
        ["prometheus", f"--config.file={config}", f"--storage.tsdb.path={tmp_path / 'data'}",
         f"--web.listen-address=127.0.0.1:{prometheus_port}"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        env={k: v for k, v in os.environ.items() if k != "LD_PRELOAD"})
    base = f"http://127.0.0.1:{prometheus_port}"
    try:
        scraped(base)
        with panel(tmp_path, "--prometheus", base, "--panel-port", "9478") as served:
            chromium.get(served.url + "wall")
            # The rows are made anew at every refresh: the cells and the link
            # are read together, again if a refresh replaced them meanwhile.
            cells, href = waiting(chromium).until(lambda d: d.find_elements(
                By.CSS_SELECTOR, "#wall-rows tr") and (
                [td.text for td in d.find_elements(By.CSS_SELECTOR, "#wall-rows tr td")],
                d.find_element(By.CSS_SELECTOR, "#wall-rows a").get_attribute("href")))
            assert cells[:6] == ["north", socket.gethostname(), "Vantix 720q", "up", "master",
                                 "yes"]
            hottest = cells[6].split()
            assert f"{hottest[0]} {hottest[1]}" in cells[7].split(", ")
            assert href == "http://127.0.0.1:9478/"
            assert field(chromium, "masters") == "1"
    finally:
        stop(prometheus)
        stop(exporter)


def scraped(base):
    """Waits until Prometheus holds a sample of the exporter's temperatures."""
    query = base + "/api/v1/query?" + urllib.parse.urlencode({"query": "kt_temperature_celsius"})
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        try:
            with urllib.request.urlopen(query, timeout=5) as answer:
                if json.load(answer)["data"]["result"]:
                    return
        except OSError:
            pass  # still starting
        time.sleep(0.5)
    raise AssertionError("Prometheus never stored a sample of the exporter")
