#!/usr/bin/python3
"""A simulated wall: N simulated machines on this one machine, each with its
own sim home and its own exporter on its own loopback address, and a real
Prometheus scraping them with the shipped alerts.

As a library (tests, benchmarks, other simulations build on it)::

    from simwall import SimWall

    with SimWall("/tmp/wall", machines=8) as wall:
        wall.ktsim(wall.machines[2], "driver", "set", "0", "genlockMode", "1")
        wall.wait_for_alert("KtGenlockMasterCount")

`machine_settings` are merged into every machine's machine.json after the
preset made it (a callable gets the machine and answers its own), so a
simulation can switch on whatever the sim offers.

As a program: `simwall.py --machines 8 --dir /tmp/wall` starts the wall,
prints where Prometheus answers and the Ansible inventory it wrote, and runs
until interrupted. Exit status: 0 stopped by Ctrl-C or SIGTERM, 1 the wall
could not start, 2 wrong usage.

The machines share one genlock cable (`ktsim bus`, the folder bus/ of the
wall's directory): each runs `ktsim bus join`, the machine's heartbeat on the
cable, beside its exporter, so a slave reports itself in sync only with one
live master on the same timing. `stop_machine` stops a machine's exporter
and heartbeat as switching the PC off would.

The wall runs in fast time: Prometheus scrapes and evaluates every second,
not every ten as examples/monitoring/prometheus.yml does, and every alert's
`for` is shortened by the same factor, so an alert fires after as many
scrapes as it would on a real wall.
"""
from __future__ import annotations

import argparse
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time
import urllib.parse
import urllib.request
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Callable, Mapping

REPOSITORY = Path(__file__).resolve().parents[2]
SHIPPED_ALERTS = REPOSITORY / "examples" / "monitoring" / "kt-alerts.yml"
PRODUCTION_SCRAPE_SECONDS = 10  # examples/monitoring/prometheus.yml
SCRAPE_SECONDS = 1
STOP_SECONDS = 10
START_SECONDS = 60
BEAT_MS = 1000  # a machine off for three beats (3 s) is off the cable


class WallError(Exception):
    """The wall could not start; the text says why."""


@dataclass
class Machine:
    """One simulated machine of the wall."""

    name: str  # its host name: ig01, ig02, ...
    index: int
    directory: Path
    address: str  # its own loopback address
    port: int = 0  # its exporter's, once started
    process: subprocess.Popen[bytes] | None = field(default=None, repr=False)
    heartbeat: subprocess.Popen[bytes] | None = field(default=None, repr=False)

    @property
    def home(self) -> Path:
        """Its sim home, the KTSIM_HOME of every program run on it."""
        return self.directory / "ktsim"

    @property
    def target(self) -> str:
        return f"{self.address}:{self.port}"

    @property
    def metrics_url(self) -> str:
        return f"http://{self.target}/metrics"

    @property
    def exporter_log(self) -> Path:
        return self.directory / "exporter.log"

    @property
    def heartbeat_log(self) -> Path:
        return self.directory / "heartbeat.log"


def loopback_address(index: int) -> str:
    """Machine `index`'s loopback address: 127.0.0.2 to 127.0.0.251, then
    127.0.1.2 on (Linux answers on all of 127.0.0.0/8 with no set-up)."""
    high, low = divmod(index, 250)
    if high > 255:
        raise WallError("a wall holds at most 64000 machines")
    return f"127.0.{high}.{low + 2}"


def scaled_alerts(text: str, factor: int) -> str:
    """The alert rules with every `for` shortened by `factor` (at least 1 s)."""
    units = {"s": 1, "m": 60, "h": 3600}

    def shorten(found: re.Match[str]) -> str:
        seconds = int(found.group(2)) * units[found.group(3)]
        return f"{found.group(1)}{max(1, seconds // factor)}s"

    return re.sub(r"^(\s+for:\s*)(\d+)([smh])\s*$", shorten, text, flags=re.MULTILINE)


def merged(base: dict[str, Any], extra: Mapping[str, Any]) -> dict[str, Any]:
    """`base` with `extra` merged in: objects member by member, anything else replaced."""
    result = dict(base)
    for key, value in extra.items():
        if isinstance(value, Mapping) and isinstance(result.get(key), dict):
            result[key] = merged(result[key], value)
        else:
            result[key] = value
    return result


def free_port(address: str = "127.0.0.1") -> int:
    with socket.socket() as probe:
        probe.bind((address, 0))
        return int(probe.getsockname()[1])


def foreign_env() -> dict[str, str]:
    """The environment for programs not ours: no sanitizer runtime preloaded."""
    return {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


def stop_process(process: subprocess.Popen[bytes] | None) -> None:
    """Ends a process we started, by its id: SIGTERM, then SIGKILL."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=STOP_SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class SimWall:
    """A wall of simulated machines with their exporters and a Prometheus.

    `genlock`: "wall" makes the first machine the master and every other a
    slave; "preset" leaves each as the preset makes it.
    """

    def __init__(self, directory: str | os.PathLike[str], machines: int = 8,
                 name: str = "wall", preset: str = "720q",
                 machine_settings: Mapping[str, Any] |
                 Callable[[Machine], Mapping[str, Any]] | None = None,
                 genlock: str = "wall", prometheus: bool = True,
                 build: str | os.PathLike[str] | None = None, cable: bool = True) -> None:
        if machines < 1:
            raise WallError("a wall has at least one machine")
        if genlock not in ("wall", "preset"):
            raise WallError(f"genlock is 'wall' or 'preset', not '{genlock}'")
        self.directory = Path(directory).resolve()
        self.name = name
        self.preset = preset
        self.machine_settings = machine_settings
        self.genlock = genlock
        self.with_prometheus = prometheus
        self.cable = cable
        tools = Path(build).resolve() / "bin" if build else None
        self.ktsim_tool = self._tool("KTSIM_TOOL", tools, "ktsim")
        self.ktstat_tool = self._tool("KTSTAT", tools, "ktstat")
        # Where the package kt and _zant are: beside ktstat in a build tree.
        self.pythonpath = str(Path(self.ktstat_tool).resolve().parents[1])
        self.machines = [Machine(f"ig{i + 1:02d}", i, self.directory / f"ig{i + 1:02d}",
                                 loopback_address(i)) for i in range(machines)]
        self.prometheus: subprocess.Popen[bytes] | None = None
        self.prometheus_port = 0

    @staticmethod
    def _tool(variable: str, tools: Path | None, name: str) -> str:
        if tools is not None:
            return str(tools / name)
        if os.environ.get(variable):
            return os.environ[variable]
        built = REPOSITORY / "build" / "bin" / name
        if built.exists():
            return str(built)
        found = shutil.which(name)
        if found is None:
            raise WallError(f"cannot find {name}: build the project or set {variable}")
        return found

    # -- lifetime -------------------------------------------------------------

    def __enter__(self) -> SimWall:
        return self.start()

    def __exit__(self, *exception: object) -> None:
        self.stop()

    def start(self) -> SimWall:
        """Makes the machines, starts their exporters and Prometheus; stops
        whatever it started when a step fails."""
        try:
            self.directory.mkdir(parents=True, exist_ok=True)
            for machine in self.machines:
                self._make(machine)
            for machine in self.machines:  # all start at once: they load in parallel
                self._start_exporter(machine)
                if self.cable:
                    self._start_heartbeat(machine)
            for machine in self.machines:
                machine.port = self._exporter_port(machine)
            self.write_inventory()
            if self.with_prometheus:
                self._start_prometheus()
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self) -> None:
        """Stops every process the wall started, by its id."""
        stop_process(self.prometheus)
        for machine in self.machines:
            self.stop_machine(machine)

    def stop_machine(self, machine: Machine) -> None:
        """Stops a machine's exporter and its heartbeat on the cable, by id."""
        stop_process(machine.process)
        stop_process(machine.heartbeat)

    def processes(self) -> list[subprocess.Popen[bytes]]:
        """Every process the wall runs."""
        running = [p for m in self.machines for p in (m.process, m.heartbeat) if p is not None]
        return running + ([self.prometheus] if self.prometheus is not None else [])

    @property
    def bus(self) -> Path:
        """The wall's genlock cable."""
        return self.directory / "bus"

    def sync_states(self) -> dict[str, str | None]:
        """Each machine's vertical sync state as its own sim shows it now."""
        states = {}
        for machine in self.machines:
            shown = json.loads(self.ktsim(machine, "show", "--json"))
            cable = shown["displays"][0]["board"]["sync"].get("cable")
            states[machine.name] = None if cable is None else cable["state"]
        return states

    # -- the machines -----------------------------------------------------------

    def environment(self, machine: Machine) -> dict[str, str]:
        """The environment of a program of ours run on `machine` (a sanitizer
        runtime the caller preloads stays: the library may be built with it)."""
        return dict(os.environ, KTSIM_HOME=str(machine.home), PYTHONPATH=self.pythonpath)

    def ktsim(self, machine: Machine, *args: str) -> str:
        """Runs the sim tool on `machine`; its output."""
        done = subprocess.run([self.ktsim_tool, *args], env=self.environment(machine),
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise WallError(f"{machine.name}: ktsim {' '.join(args)}: {done.stderr.strip()}")
        return done.stdout

    def _make(self, machine: Machine) -> None:
        machine.directory.mkdir(parents=True, exist_ok=True)
        self.ktsim(machine, "init", "--preset", self.preset, "--force")
        settings = self.machine_settings
        if callable(settings):
            settings = settings(machine)
        if settings:
            description = machine.home / "machine.json"
            text = json.dumps(merged(json.loads(description.read_text()), settings), indent=2)
            description.write_text(text + "\n")
        if self.genlock == "wall":
            mode = "1" if machine.index == 0 else "0"
            self.ktsim(machine, "driver", "set", "0", "genlockMode", mode)
        if self.cable:
            self.ktsim(machine, "bus", "attach", str(self.bus), machine.name)

    def _start_heartbeat(self, machine: Machine) -> None:
        with open(machine.heartbeat_log, "wb") as log:
            machine.heartbeat = subprocess.Popen(
                [self.ktsim_tool, "bus", "join", "--interval", str(BEAT_MS)],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log,
                env=self.environment(machine))

    def _start_exporter(self, machine: Machine) -> None:
        with open(machine.exporter_log, "wb") as log:  # a file: a pipe nobody reads fills up
            machine.process = subprocess.Popen(
                [self.ktstat_tool, "export", "--listen", f"{machine.address}:0",
                 "--host", machine.name],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log,
                env=self.environment(machine))

    def _exporter_port(self, machine: Machine) -> int:
        deadline = time.monotonic() + START_SECONDS
        assert machine.process is not None
        while time.monotonic() < deadline:
            text = machine.exporter_log.read_text(errors="replace")
            found = re.search(r"serving metrics on http://[^ ]+:(\d+)/metrics", text)
            if found:
                return int(found.group(1))
            if machine.process.poll() is not None:
                raise WallError(f"{machine.name}: the exporter ended: {text.strip()}")
            time.sleep(0.05)
        raise WallError(f"{machine.name}: the exporter did not start in {START_SECONDS} s")

    # -- Prometheus ---------------------------------------------------------

    @property
    def prometheus_url(self) -> str:
        return f"http://127.0.0.1:{self.prometheus_port}"

    def _write_prometheus_config(self) -> Path:
        alerts = self.directory / "kt-alerts.yml"
        factor = PRODUCTION_SCRAPE_SECONDS // SCRAPE_SECONDS
        alerts.write_text(scaled_alerts(SHIPPED_ALERTS.read_text(), factor))
        config = self.directory / "prometheus.yml"
        config.write_text(json.dumps({  # JSON is YAML
            "global": {"scrape_interval": f"{SCRAPE_SECONDS}s",
                       "evaluation_interval": f"{SCRAPE_SECONDS}s",
                       "scrape_timeout": f"{SCRAPE_SECONDS}s"},
            "scrape_configs": [{"job_name": "kt", "static_configs": [{
                "targets": [m.target for m in self.machines],
                "labels": {"wall": self.name}}]}],
            "rule_files": [str(alerts)],
        }, indent=2) + "\n")
        return config

    def _start_prometheus(self) -> None:
        program = shutil.which("prometheus")
        if program is None:
            raise WallError("cannot find prometheus (Debian package prometheus)")
        config = self._write_prometheus_config()
        for _ in range(3):  # the free port may be taken before Prometheus binds it
            self.prometheus_port = free_port()
            with open(self.directory / "prometheus.log", "wb") as log:
                self.prometheus = subprocess.Popen(
                    [program, f"--config.file={config}",
                     f"--storage.tsdb.path={self.directory / 'prometheus-data'}",
                     f"--web.listen-address=127.0.0.1:{self.prometheus_port}"],
                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log,
                    env=foreign_env())
            if self._wait_ready():
                (self.directory / "prometheus-url").write_text(self.prometheus_url + "\n")
                return
            stop_process(self.prometheus)
            self.prometheus = None
        raise WallError("Prometheus did not start: see " + str(self.directory / "prometheus.log"))

    def _wait_ready(self) -> bool:
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            assert self.prometheus is not None
            if self.prometheus.poll() is not None:
                return False
            try:
                with urllib.request.urlopen(self.prometheus_url + "/-/ready", timeout=5) as ready:
                    if ready.status == 200:
                        return True
            except OSError:
                pass
            time.sleep(0.2)
        return False

    def api(self, path: str, **parameters: str) -> Any:
        """The `data` of a Prometheus HTTP API answer."""
        url = f"{self.prometheus_url}/api/v1/{path}"
        if parameters:
            url += "?" + urllib.parse.urlencode(parameters)
        with urllib.request.urlopen(url, timeout=10) as answer:
            document = json.load(answer)
        if document.get("status") != "success":
            raise WallError(f"Prometheus: {document.get('error', document)}")
        return document["data"]

    def query(self, expression: str) -> list[dict[str, Any]]:
        """The instant vector of a PromQL expression."""
        return list(self.api("query", query=expression)["result"])

    def alerts(self, state: str = "firing") -> list[dict[str, Any]]:
        """The alerts in `state` (firing or pending), as the API answers them."""
        return [a for a in self.api("alerts")["alerts"] if a["state"] == state]

    def wait_for(self, condition: Callable[[], Any], timeout: float,
                 what: str = "the condition") -> Any:
        """Polls `condition` until it answers something true; WallError after `timeout` s."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                answer = condition()
            except (OSError, WallError):
                answer = None  # the server is busy or still starting
            if answer:
                return answer
            if time.monotonic() >= deadline:
                raise WallError(f"{what} did not happen in {timeout:g} s")
            time.sleep(0.25)

    def wait_for_alert(self, name: str, timeout: float = 60,
                       **labels: str) -> list[dict[str, Any]]:
        """The firing alerts named `name` with these labels, once there are any."""
        found: list[dict[str, Any]] = self.wait_for(
            lambda: [a for a in self.alerts() if a["labels"]["alertname"] == name
                     and labels.items() <= a["labels"].items()],
            timeout, f"alert {name} {labels or ''}".strip())
        return found

    # -- Ansible ------------------------------------------------------------

    def inventory(self) -> dict[str, Any]:
        """An Ansible inventory of the wall: one local host per machine, with
        its sim home; the first machine is the wall's genlock master."""
        hosts: dict[str, dict[str, Any]] = {
            m.name: {"ansible_connection": "local",
                     "ansible_python_interpreter": "/usr/bin/python3",
                     "kt_environment": {"KTSIM_HOME": str(m.home), "PYTHONPATH": self.pythonpath}}
            for m in self.machines}
        hosts[self.machines[0].name]["wall_master"] = True
        return {"all": {"children": {self.name: {"hosts": hosts}}}}

    def write_inventory(self) -> Path:
        path = self.directory / "inventory.yml"
        path.write_text(json.dumps(self.inventory(), indent=2) + "\n")  # JSON is YAML
        return path


def _interrupted(signal_number: int, frame: object) -> None:
    raise KeyboardInterrupt


def _json_object(text: str) -> dict[str, Any]:
    """The --settings argument: a JSON object."""
    try:
        value = json.loads(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(f"not JSON: {error}") from None
    if not isinstance(value, dict):
        raise argparse.ArgumentTypeError("not a JSON object")
    return value


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(
        prog="simwall.py", description="Start a simulated wall: N machines with their "
        "exporters on loopback addresses, and a Prometheus scraping them with the shipped "
        "alerts. Runs until interrupted.")
    parser.add_argument("--machines", type=int, default=8, metavar="N",
                        help="how many machines (default 8)")
    parser.add_argument("--dir", required=True, metavar="DIR",
                        help="where the machines' homes, logs and Prometheus's data go")
    parser.add_argument("--name", default="wall", help="the wall label (default wall)")
    parser.add_argument("--preset", default="720q", help="the machines' preset (default 720q)")
    parser.add_argument("--settings", metavar="JSON", type=_json_object, default=None,
                        help="an object merged into every machine.json")
    parser.add_argument("--build", metavar="DIR",
                        help="the build tree whose bin/ktsim and bin/ktstat run "
                             "(default: $KTSIM_TOOL and $KTSTAT, else build/)")
    parser.add_argument("--version", action="version", version="simwall 1")
    args = parser.parse_args(argv)
    if args.machines < 1:
        parser.error("--machines wants at least 1")
    signal.signal(signal.SIGTERM, _interrupted)  # `kill` stops the wall as Ctrl-C does
    try:
        wall = SimWall(args.dir, args.machines, args.name, args.preset, args.settings,
                       build=args.build)
        with wall:
            print(f"simwall: {len(wall.machines)} machines, exporters on "
                  f"{wall.machines[0].address} to {wall.machines[-1].address}")
            print(f"simwall: Prometheus on {wall.prometheus_url} "
                  f"(alerts: {wall.prometheus_url}/alerts)")
            print(f"simwall: Ansible inventory {wall.directory / 'inventory.yml'}")
            print("simwall: Ctrl-C stops the wall", flush=True)
            while True:
                time.sleep(3600)
    except KeyboardInterrupt:
        return 0
    except (WallError, OSError) as error:
        print(f"simwall: {error}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
