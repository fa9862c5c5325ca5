"""The Prometheus exporter: `ktstat export --listen ADDR:PORT` serves the
board's state at /metrics, read afresh at every scrape.

Every series carries the one label `host` (the machine's name, or
`--host NAME`; a byte of it that is no UTF-8 written as its escape, \\udcff)
besides its own, and no label whose value depends on a read:
the board's identity (model, device id, chips, driver version) is the info
metric kt_board_info, so a read that fails never starts new series. A scrape
never fails: every read that fails is counted per reading in
kt_read_errors_total{reading} (and told on standard error), its metric is
left out, and kt_up is 0. A board function a stock adapter does not offer is
no failure: its metric is left out, silently.

Only /metrics answers, and / with a short page naming it; any other path is
404, so a mistyped scrape path is seen at once instead of scraping anyway.
Only GET and HEAD are answered (405 otherwise).

Each connection is served by its own thread and dropped when it stays silent
for CONNECTION_TIMEOUT seconds, so a client that connects and sends nothing
holds up nobody else; the board itself is read by one scrape at a time.
"""
from __future__ import annotations

import socket
import sys
import threading
from socketserver import ThreadingMixIn
from typing import Any, Callable, Iterable, Iterator
from wsgiref.simple_server import WSGIRequestHandler, WSGIServer, make_server

import _zant
from prometheus_client import CollectorRegistry, make_wsgi_app
from prometheus_client.core import CounterMetricFamily, GaugeMetricFamily, InfoMetricFamily
from prometheus_client.registry import Collector

from .board import Board
from .enums import ChanlockMode, GenlockMode, SyncMode, SyncState, _Named
from .status import collect


def _number(kind: type[_Named]) -> Callable[[Any], float]:
    """A mode of the status document (its label, or the plain number the
    driver holds when no mode has it) as the library's number."""

    def convert(value: Any) -> float:
        return float(value if isinstance(value, int) else kind.from_label(value))

    return convert


# Gauges of one value each: metric name, help, where the document holds it,
# and how a value turns into a number.
GAUGES: list[tuple[str, str, tuple[str, str], Callable[[Any], float]]] = [
    ("kt_genlock_mode", "Genlock mode (0 slave, 1 master, 2 slave external)",
     ("sync", "genlock_mode"), _number(GenlockMode)),
    ("kt_genlock_method", "Genlock method (1 or 2)", ("sync", "genlock_method"), float),
    ("kt_chanlock_mode", "Channel lock mode (0 disable, 1 master RTK, 2 master, 3 slave, 4 end)",
     ("sync", "chanlock_mode"), _number(ChanlockMode)),
    ("kt_sync_mode", "Sync signal (0 on green, 1 composite, 2 separate)",
     ("sync", "sync_mode"), _number(SyncMode)),
    ("kt_swap_interval", "Swap interval in frames", ("sync", "swap_interval"), float),
    ("kt_refresh_hz", "Vertical refresh of the current timing, in Hz",
     ("timing", "refresh_hz"), float),
    ("kt_chips", "Number of graphics chips on the board", ("board", "chips"), float),
]

# The parameters of the current timing, one series each of kt_video_timing:
# a wall shows one picture only when they agree on every machine.
TIMING_PARAMETERS = ("width", "height", "h_total", "v_total", "pixel_clock_khz")

# Each reading the exporter makes, by the library function that reads it.
# Every reading's error counter exists from the first scrape on, at 0, so
# that increase() sees the first failure too.
READINGS = {
    "zantInit": "open",
    "zantGetDeviceId": "device_id",
    "zantGetDriverVersion": "driver_version",
    "zantGetNumChips": "chips",
    "zantGetGenlockMode": "genlock_mode",
    "zantGetGenlockMethod": "genlock_method",
    "zantGetChanlockMode": "chanlock_mode",
    "zantGetSyncMode": "sync_mode",
    "zantGetSwapInterval": "swap_interval",
    "zantVerticalSyncAlign": "vertical_sync",
    "zantGetCurrentVideoTiming": "timing",
    "zantGetFanTempValues": "sensors",
    "zantGetGammaValues": "gamma",
}


class _Scrape:
    """What one scrape read: the status document and the readings that failed."""

    def __init__(self) -> None:
        self.document: dict[str, Any] | None = None
        self.failed: list[tuple[str, str]] = []  # (reading, reason)


# The vertical sync states a board names, one series each of kt_sync_state.
SYNC_STATES = tuple(state.reason for state in SyncState)


class BoardCollector(Collector):
    """Reads the board at every scrape and answers its metrics."""

    def __init__(self, open_board: Callable[[], Board], sensor_index: int = 0,
                 host: str | None = None) -> None:
        self.open_board = open_board
        self.sensor_index = sensor_index
        # A name from the command line or the system may hold bytes that are
        # no UTF-8 (as lone surrogates): the exposition, UTF-8, could not
        # encode it and every scrape would fail.
        self.host = (host or socket.gethostname()).encode("utf-8", "backslashreplace").decode()
        self.errors = dict.fromkeys(READINGS.values(), 0)
        self.lock = threading.Lock()  # scrapes may overlap; the counts must not
        self.reading = threading.Lock()  # nor their reads of the board

    def _read(self) -> _Scrape:
        scrape = _Scrape()
        try:
            with self.open_board() as board:
                scrape.document = collect(board, self.sensor_index)
                stock = not board.is_board
        except Exception as error:  # a scrape must answer whatever went wrong
            scrape.document = None
            scrape.failed.append(("open", f"cannot read the board: {error}"))
            return scrape
        for failure in scrape.document["errors"]:
            # A stock adapter offers no board function: not a failure. On a
            # board "not supported" is the driver failing a read: it counts.
            if not (stock and failure["code"] == _zant.ZANT_FUNCTION_NOT_SUPPORTED):
                reading = READINGS.get(failure["function"], failure["function"])
                scrape.failed.append((reading, f"{failure['function']}: {failure['reason']}"))
        return scrape

    def collect(self) -> Iterator[Any]:
        with self.reading:
            scrape = self._read()
        with self.lock:
            for reading, reason in scrape.failed:
                self.errors[reading] = self.errors.get(reading, 0) + 1
                print(f"ktstat export: {reason}", file=sys.stderr, flush=True)
            errors = dict(self.errors)
        labels = [self.host]
        up = GaugeMetricFamily("kt_up", "1 when every reading of the board succeeded at this "
                               "scrape, else 0", labels=["host"])
        up.add_metric(labels, 0.0 if scrape.failed else 1.0)
        yield up
        counter = CounterMetricFamily("kt_read_errors", "Reads of the board that failed, "
                                      "per reading", labels=["host", "reading"])
        for reading, count in errors.items():
            counter.add_metric(labels + [reading], count)
        yield counter
        if scrape.document is not None:
            yield from self._identity(scrape.document, labels)
            yield from self._gauges(scrape.document, labels)
            yield from self._timing(scrape.document, labels)
            yield from self._sensors(scrape.document, labels)
            yield from self._sync(scrape.document["sync"]["alignment"], labels)

    @staticmethod
    def _sync(alignment: str | None, labels: list[str]) -> Iterator[Any]:
        """Whether the board is in vertical sync, and the state that says why
        not: one series per state, 1 for the board's (an unnamed status word
        as "status N"), so an alert can name the reason."""
        if alignment is None:
            return  # a stock adapter, or the read failed (counted above)
        aligned = 1.0 if alignment == SyncState.ALIGNED.reason else 0.0
        for name, text in (("kt_sync_aligned", "1 when the driver reports vertical sync "
                                               "aligned, else 0"),
                           ("kt_genlock_locked", "The same as kt_sync_aligned (its older "
                                                 "name)")):
            gauge = GaugeMetricFamily(name, text, labels=["host"])
            gauge.add_metric(labels, aligned)
            yield gauge
        state = GaugeMetricFamily("kt_sync_state", "The vertical sync state: 1 for the "
                                  "board's, 0 for the others", labels=["host", "state"])
        for name in SYNC_STATES + (() if alignment in SYNC_STATES else (alignment,)):
            state.add_metric(labels + [name], 1.0 if name == alignment else 0.0)
        yield state

    @staticmethod
    def _identity(document: dict[str, Any], labels: list[str]) -> Iterable[Any]:
        board = document["board"]
        identity = {"model": board["model"], "chips": board["chips"],
                    "driver_version": board["driver_version"]}
        if board["device_id"] is None or None in identity.values():
            return  # identity unknown at this scrape: no made-up labels
        info = InfoMetricFamily("kt_board", "The board's identity", labels=["host"])
        info.add_metric(labels, {key: str(value) for key, value in identity.items()}
                        | {"device_id": f"{board['device_id']:#x}"})
        yield info

    @staticmethod
    def _gauges(document: dict[str, Any], labels: list[str]) -> Iterator[Any]:
        for name, text, (section, key), convert in GAUGES:
            value = document[section][key]
            if value is not None:
                gauge = GaugeMetricFamily(name, text, labels=["host"])
                gauge.add_metric(labels, float(convert(value)))
                yield gauge

    @staticmethod
    def _timing(document: dict[str, Any], labels: list[str]) -> Iterator[Any]:
        timing = document["timing"]
        if timing["mode"] is None:
            return
        gauge = GaugeMetricFamily("kt_video_timing", "The current timing's parameters "
                                  "(pixels, lines, kHz)", labels=["host", "parameter"])
        for parameter in TIMING_PARAMETERS:
            gauge.add_metric(labels + [parameter], float(timing[parameter]))
        yield gauge

    @staticmethod
    def _sensors(document: dict[str, Any], labels: list[str]) -> Iterator[Any]:
        sensors = document["sensors"]
        if sensors["fans_rpm"]["r0"] is None:
            return
        temperature = GaugeMetricFamily("kt_temperature_celsius", "Board temperatures in °C",
                                        labels=["host", "sensor"])
        for sensor, value in sensors["temperatures_c"].items():
            temperature.add_metric(labels + [sensor], value)
        yield temperature
        fan = GaugeMetricFamily("kt_fan_speed_rpm", "Fan speeds in RPM", labels=["host", "fan"])
        for name, value in sensors["fans_rpm"].items():
            fan.add_metric(labels + [name], float(value))
        yield fan


INDEX_PAGE = (b"<html><head><title>kt exporter</title></head><body><h1>kt exporter</h1>"
              b"<p>The board's metrics are at <a href=\"/metrics\">/metrics</a>.</p>"
              b"</body></html>\n")


def routed(metrics: Callable[..., Any]) -> Callable[..., Any]:
    """The WSGI application: /metrics, the index page at /, 404 elsewhere."""

    def application(environ: dict[str, Any], start_response: Callable[..., Any]) -> Any:
        path = environ.get("PATH_INFO") or "/"
        method = environ.get("REQUEST_METHOD")
        if method not in ALLOWED_METHODS:
            start_response("405 Method Not Allowed",
                           [("Allow", ", ".join(ALLOWED_METHODS)), ("Content-Length", "0")])
            return []
        if method == "HEAD":
            return head(environ, start_response)
        if path == "/metrics":
            return metrics(environ, start_response)
        if path == "/":
            status, body, kind = "200 OK", INDEX_PAGE, "text/html; charset=utf-8"
        else:
            status, body, kind = "404 Not Found", b"not found: the metrics are at /metrics\n", \
                "text/plain; charset=utf-8"
        start_response(status, [("Content-Type", kind), ("Content-Length", str(len(body)))])
        return [body]

    def head(environ: dict[str, Any], start_response: Callable[..., Any]) -> Any:
        """The status and headers GET answers, with the length of its body."""
        answer: list[Any] = []

        def keep(status: str, headers: list[tuple[str, str]], exc_info: Any = None) -> Any:
            answer[:] = [status, headers]
            return lambda data: None

        body = b"".join(application({**environ, "REQUEST_METHOD": "GET"}, keep))
        headers = [(k, v) for k, v in answer[1] if k.lower() != "content-length"]
        start_response(answer[0], headers + [("Content-Length", str(len(body)))])
        return []

    return application


ALLOWED_METHODS = ("GET", "HEAD")
# Seconds a connection may stay silent before it is dropped.
CONNECTION_TIMEOUT = 10.0


class _QuietHandler(WSGIRequestHandler):
    timeout = CONNECTION_TIMEOUT

    def log_message(self, format: str, *args: Any) -> None:
        pass  # no line per scrape


class _Server(ThreadingMixIn, WSGIServer):
    """One thread per connection; the threads end with the program."""

    daemon_threads = True
    request_queue_size = socket.SOMAXCONN  # scrapes arriving at once wait, not dropped

    def handle_error(self, request: Any, client_address: Any) -> None:
        error = sys.exc_info()[1]
        if isinstance(error, OSError):
            return  # a client that went away or stayed silent: its loss
        print(f"ktstat export: answering {client_address[0]} failed: {error!r}",
              file=sys.stderr, flush=True)


def make_server_for(host: str, port: int, open_board: Callable[[], Board],
                    sensor_index: int = 0, name: str | None = None,
                    timeout: float = CONNECTION_TIMEOUT) -> WSGIServer:
    """A server answering the board's metrics at ADDR:PORT (port 0: any free
    one); `name` is the host label (default: the machine's name); a
    connection silent for `timeout` seconds is dropped."""
    registry = CollectorRegistry(auto_describe=False)
    registry.register(BoardCollector(open_board, sensor_index, name))
    host = host.strip("[]")

    class Server(_Server):
        address_family = socket.AF_INET6 if ":" in host else socket.AF_INET

    class Handler(_QuietHandler):
        pass

    Handler.timeout = timeout
    return make_server(host, port, routed(make_wsgi_app(registry)), Server,
                       handler_class=Handler)


def serve(host: str, port: int, open_board: Callable[[], Board], sensor_index: int = 0,
          name: str | None = None) -> None:
    """Serves the metrics until interrupted."""
    server = make_server_for(host, port, open_board, sensor_index, name)
    where = f"[{host.strip('[]')}]" if ":" in host else host
    print(f"ktstat: serving metrics on http://{where}:{server.server_port}/metrics",
          file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    finally:
        server.server_close()
