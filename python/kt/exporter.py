"""The Prometheus exporter: `ktstat export --listen ADDR:PORT` serves the
board's state at /metrics, read afresh at every scrape.

Every metric carries the labels host and model, so one Prometheus scraping a
wall of image generators tells them apart. A scrape never fails: a read that
fails is counted in kt_scrape_errors_total (and told on standard error), and
kt_up is 0 when the board could not be opened at all. A board function a
stock adapter does not offer is no failure: its metric is left out, silently.
"""
from __future__ import annotations

import socket
import sys
from typing import Any, Callable, Iterator
from wsgiref.simple_server import WSGIRequestHandler, WSGIServer, make_server

import _zant
from prometheus_client import CollectorRegistry, make_wsgi_app
from prometheus_client.core import CounterMetricFamily, GaugeMetricFamily
from prometheus_client.registry import Collector

from .board import Board
from .enums import ChanlockMode, GenlockMode, SyncMode, _Named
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
    ("kt_refresh_hz", "Vertical refresh of the current timing, in Hz",
     ("timing", "refresh_hz"), float),
    ("kt_chips", "Number of graphics chips on the board", ("board", "chips"), float),
]


class BoardCollector(Collector):
    """Reads the board at every scrape and answers its metrics."""

    def __init__(self, open_board: Callable[[], Board], sensor_index: int = 0) -> None:
        self.open_board = open_board
        self.sensor_index = sensor_index
        self.errors = 0
        self.host = socket.gethostname()

    def _read(self) -> dict[str, Any] | None:
        try:
            with self.open_board() as board:
                document = collect(board, self.sensor_index)
                stock = not board.is_board
        except Exception as error:  # a scrape must answer whatever went wrong
            self._failed(f"cannot read the board: {error}")
            return None
        for failure in document["errors"]:
            # A stock adapter offers no board function: not a failure. On a
            # board "not supported" is the driver failing a read: it counts.
            if not (stock and failure["code"] == _zant.ZANT_FUNCTION_NOT_SUPPORTED):
                self._failed(f"{failure['function']}: {failure['reason']}")
        return document

    def _failed(self, text: str) -> None:
        self.errors += 1
        print(f"ktstat export: {text}", file=sys.stderr, flush=True)

    def collect(self) -> Iterator[Any]:
        document = self._read()
        model = (document or {}).get("board", {}).get("model") or "unknown"
        labels = [self.host, model]
        up = GaugeMetricFamily("kt_up", "1 when the board could be read", labels=["host", "model"])
        up.add_metric(labels, 0.0 if document is None else 1.0)
        yield up
        if document is not None:
            yield from self._gauges(document, labels)
        errors = CounterMetricFamily("kt_scrape_errors", "Reads of the board that failed",
                                     labels=["host", "model"])
        errors.add_metric(labels, self.errors)
        yield errors

    def _gauges(self, document: dict[str, Any], labels: list[str]) -> Iterator[Any]:
        names = ["host", "model"]
        for name, text, (section, key), convert in GAUGES:
            value = document[section][key]
            if value is not None:
                gauge = GaugeMetricFamily(name, text, labels=names)
                gauge.add_metric(labels, float(convert(value)))
                yield gauge
        sensors = document["sensors"]
        if sensors["fans_rpm"]["r0"] is None:
            return
        temperature = GaugeMetricFamily("kt_temperature_celsius", "Board temperatures in °C",
                                        labels=names + ["sensor"])
        for sensor, value in sensors["temperatures_c"].items():
            temperature.add_metric(labels + [sensor], value)
        yield temperature
        fan = GaugeMetricFamily("kt_fan_speed_rpm", "Fan speeds in RPM", labels=names + ["fan"])
        for name, value in sensors["fans_rpm"].items():
            fan.add_metric(labels + [name], float(value))
        yield fan


class _QuietHandler(WSGIRequestHandler):
    def log_message(self, format: str, *args: Any) -> None:
        pass  # no line per scrape


def make_server_for(host: str, port: int, open_board: Callable[[], Board],
                    sensor_index: int = 0) -> WSGIServer:
    """A server answering the board's metrics at ADDR:PORT (port 0: any free one)."""
    registry = CollectorRegistry(auto_describe=False)
    registry.register(BoardCollector(open_board, sensor_index))
    host = host.strip("[]")

    class Server(WSGIServer):
        address_family = socket.AF_INET6 if ":" in host else socket.AF_INET

    return make_server(host, port, make_wsgi_app(registry), Server, handler_class=_QuietHandler)


def serve(host: str, port: int, open_board: Callable[[], Board], sensor_index: int = 0) -> None:
    """Serves the metrics until interrupted."""
    server = make_server_for(host, port, open_board, sensor_index)
    where = f"[{host.strip('[]')}]" if ":" in host else host
    print(f"ktstat: serving metrics on http://{where}:{server.server_port}/metrics",
          file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    finally:
        server.server_close()
