"""The wall page's data: every board the site's Prometheus scrapes, with its
genlock state and temperatures from the exporter's metrics, and a link to
its own panel.

The Prometheus URL comes from the command line only, never from a request,
so the panel cannot be made to fetch from anywhere else.
"""
from __future__ import annotations

import json
import urllib.error
import urllib.parse
import urllib.request
from typing import Any

from ..enums import GenlockMode

# The exporter's metrics the wall reads: the board's identity from
# kt_board_info (or, from an older exporter, the labels of kt_up).
QUERIES = {
    "up": "kt_up",
    "info": "kt_board_info",
    "genlock": "kt_genlock_mode",
    "locked": "kt_genlock_locked",
    "sync": "kt_sync_state == 1",
    "temperature": "kt_temperature_celsius",
}


class WallError(Exception):
    """Prometheus could not be asked, or answered with an error."""


def _query(base: str, expression: str, timeout: float) -> list[dict[str, Any]]:
    url = base.rstrip("/") + "/api/v1/query?" + urllib.parse.urlencode({"query": expression})
    try:
        with urllib.request.urlopen(url, timeout=timeout) as answer:
            document = json.load(answer)
    except (OSError, ValueError) as error:
        raise WallError(f"cannot ask Prometheus at {base}: {error}") from None
    if document.get("status") != "success":
        raise WallError(f"Prometheus refused the query {expression}: "
                        f"{document.get('error', 'no reason given')}")
    result: list[dict[str, Any]] = document["data"]["result"]
    return result


def _genlock_label(value: float) -> str:
    try:
        return GenlockMode(int(value)).label
    except ValueError:
        return str(int(value))


def wall(base: str, panel_port: int, timeout: float = 5.0) -> dict[str, Any]:
    """The boards of the wall, one entry per scraped exporter (instance)."""
    results = {name: _query(base, expression, timeout) for name, expression in QUERIES.items()}
    boards: dict[str, dict[str, Any]] = {}

    def entry(metric: dict[str, str]) -> dict[str, Any]:
        instance = metric.get("instance", "")
        host = instance.rsplit(":", 1)[0] if instance else metric.get("host", "")
        return boards.setdefault(instance, {
            "instance": instance, "host": metric.get("host", host),
            "wall": metric.get("wall"), "model": None, "up": False, "genlock_mode": None,
            "genlock_locked": None, "sync_state": None,
            "temperatures_c": {},
            "panel": f"http://{host}:{panel_port}/" if host else None})

    for sample in results["up"]:
        board = entry(sample["metric"])
        board["up"] = float(sample["value"][1]) == 1
        board["model"] = board["model"] or sample["metric"].get("model")
    for sample in results["info"]:
        entry(sample["metric"])["model"] = sample["metric"].get("model")
    for sample in results["genlock"]:
        entry(sample["metric"])["genlock_mode"] = _genlock_label(float(sample["value"][1]))
    for sample in results["locked"]:
        entry(sample["metric"])["genlock_locked"] = float(sample["value"][1]) == 1
    for sample in results["sync"]:  # the one state of each board that holds
        entry(sample["metric"])["sync_state"] = sample["metric"].get("state")
    for sample in results["temperature"]:
        sensor = sample["metric"].get("sensor", "?")
        entry(sample["metric"])["temperatures_c"][sensor] = round(float(sample["value"][1]), 1)
    listed = sorted(boards.values(), key=lambda b: (b["wall"] or "", b["host"], b["instance"]))
    return {"prometheus": base, "boards": listed,
            "masters": sum(1 for b in listed if b["genlock_mode"] == "master")}
