"""Helpers of the control panel's tests: `ktstat serve` on its own port, a
headless Chromium driven by Selenium, and plain HTTP requests to the API.

Every process started here is stopped by its process id, also when a test
fails: the server by the fixture that started it, the browser and its driver
(and every process below the driver) by the browser fixture.
"""
import contextlib
import json
import os
import re
import signal
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

# The address outside loopback that the tests' private network namespace
# gives its loopback device (see in_private_network.sh): a documentation
# address, so nothing is ever sent anywhere.
OTHER_ADDRESS = "192.0.2.1"


def other_address_usable():
    import socket
    with socket.socket() as probe:
        try:
            probe.bind((OTHER_ADDRESS, 0))
        except OSError:
            return False
    return True


def stop(process, timeout=20):
    """Stops a process we started, by its id: SIGTERM, then SIGKILL."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Panel:
    def __init__(self, process, url, log):
        self.process, self.url, self.log = process, url, log

    def log_text(self):
        return self.log.read_text()


@contextlib.contextmanager
def panel(tmp_path, *options, listen="127.0.0.1:0"):
    """Runs `ktstat serve --listen LISTEN OPTIONS...` and yields a Panel; its
    standard error goes to a file the test can read."""
    log = tmp_path / f"serve-{time.monotonic_ns()}.log"
    env = dict(os.environ, XDG_CONFIG_HOME=str(tmp_path / "config"))
    with open(log, "w") as sink:
        process = subprocess.Popen([os.environ["KTSTAT"], "serve", "--listen", listen, *options],
                                   stdout=sink, stderr=sink, stdin=subprocess.DEVNULL, env=env)
    try:
        deadline = time.monotonic() + 30
        url = None
        while url is None:
            found = re.search(r"serving the control panel on (http://\S+/)", log.read_text())
            if found:
                url = found.group(1)
            elif process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError(f"ktstat serve did not start: {log.read_text()}")
            else:
                time.sleep(0.05)
        yield Panel(process, url, log)
    finally:
        stop(process)


def request(url, body=None, headers=None, method=None, raw=None):
    """(status, decoded JSON or text) of one request; never raises on 4xx/5xx."""
    data = raw if raw is not None else (None if body is None else json.dumps(body).encode())
    all_headers = {"Content-Type": "application/json"} if data is not None else {}
    all_headers.update(headers or {})
    call = urllib.request.Request(url, data=data, headers=all_headers, method=method)
    try:
        with urllib.request.urlopen(call, timeout=60) as answer:
            status, text = answer.status, answer.read().decode()
    except urllib.error.HTTPError as error:
        status, text = error.code, error.read().decode()
    try:
        return status, json.loads(text)
    except ValueError:
        return status, text


def csrf(base, headers=None):
    status, session = request(base + "api/session", headers=headers)
    assert status == 200, session
    return session["csrf"]


# -- the browser ---------------------------------------------------------------

CHROMIUM_FLAGS = ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic",
                  "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync",
                  "--disable-dev-shm-usage", "--window-size=1400,1800"]


def _children(pid):
    """The ids of every process below `pid`, read from /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    text = stat.read()
            except OSError:
                continue
            parents.setdefault(int(text.rsplit(")", 1)[1].split()[1]), []).append(int(entry))
    found, queue = [], [pid]
    while queue:
        for child in parents.get(queue.pop(), []):
            found.append(child)
            queue.append(child)
    return found


def _is_browser(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return b"chrom" in cmdline.read()
    except OSError:
        return False


@contextlib.contextmanager
def browser():
    """A headless Chromium under chromedriver; every process of it is stopped
    by id at the end, whether or not quit() managed it."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    profile = tempfile.TemporaryDirectory(prefix="kt-chromium-")
    options = webdriver.ChromeOptions()
    for flag in CHROMIUM_FLAGS + [f"--user-data-dir={profile.name}"]:
        options.add_argument(flag)
    options.binary_location = "/usr/bin/chromium"
    # The sanitizer build preloads its runtime for _zant: not for the browser.
    service = Service("/usr/bin/chromedriver",
                      env={k: v for k, v in os.environ.items() if k != "LD_PRELOAD"})
    driver = None
    try:
        driver = webdriver.Chrome(service=service, options=options)
        yield driver
    finally:
        pids = []
        if service.process is not None:
            pids = [service.process.pid] + _children(service.process.pid)
        try:
            if driver is not None:
                driver.quit()
        finally:
            for pid in reversed(pids):
                if _is_browser(pid):  # still ours: the id was not handed on
                    with contextlib.suppress(ProcessLookupError):
                        os.kill(pid, signal.SIGKILL)
            if service.process is not None:
                with contextlib.suppress(Exception):
                    service.process.wait(timeout=10)
            profile.cleanup()
