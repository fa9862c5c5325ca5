#!/usr/bin/env python3
"""How a simulated wall grows: walls of 8, 32 and 64 machines on this one
machine (examples/wall/simwall.py), each machine with its own sim home and
exporter, one Prometheus scraping them all every second.

For each wall it reports:
  playbook s/host   the example playbook's wall time divided by the hosts:
                    first run (every board changes), then unchanged runs
  exporter RSS MB   each exporter's resident memory after its scrapes
  scrape ms         each target's last scrape_duration_seconds in Prometheus
  alert s           from a second genlock master appearing to
                    KtGenlockMasterCount firing (pending: first seen)
as median [min-max] over machines or repetitions. Every machine of every
wall is simulated on this machine's processors, so what a real wall spreads
over N computers is shared here by all N: per-host figures that grow with N
show this machine running out of processors, not a cost of the wall.

usage: wall_bench.py [--build DIR] [--walls 8,32,64] [--alert-runs N] [--playbook-runs N]
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

REPOSITORY = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(REPOSITORY, "examples", "wall"))

from simwall import SimWall  # noqa: E402

PLAYBOOK = os.path.join(REPOSITORY, "ansible", "configure-wall.yml")


def spread(values, unit=""):
    if not values:
        return "n/a"
    return (f"{statistics.median(values):.2f}{unit} "
            f"[{min(values):.2f}-{max(values):.2f}]")


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        found = re.search(r"^VmRSS:\s+(\d+) kB", status.read(), re.MULTILINE)
    return int(found.group(1)) / 1024 if found else float("nan")


def run_playbook(wall, directory):
    config = os.path.join(directory, "ansible.cfg")
    with open(config, "w") as file:
        file.write("[defaults]\nforks = 8\n")
    env = dict(os.environ, ANSIBLE_CONFIG=config, ANSIBLE_HOME=os.path.join(directory, "ah"),
               ANSIBLE_LOCAL_TEMP=os.path.join(directory, "ah", "tmp"), ANSIBLE_NOCOLOR="1",
               PYTHONPATH=wall.pythonpath)
    start = time.perf_counter()
    done = subprocess.run(["ansible-playbook", "-i", str(wall.write_inventory()), PLAYBOOK],
                          env=env, capture_output=True, text=True)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit(f"the playbook failed:\n{done.stdout[-3000:]}{done.stderr[-2000:]}")
    return seconds / len(wall.machines)


def alert_latency(wall, machine):
    """(seconds to pending, seconds to firing) after `machine` becomes a second master."""
    wall.ktsim(machine, "driver", "set", "0", "genlockMode", "1")
    start = time.perf_counter()
    pending = None
    while True:
        states = {a["state"] for a in wall.alerts("pending") + wall.alerts("firing")
                  if a["labels"]["alertname"] == "KtGenlockMasterCount"}
        now = time.perf_counter() - start
        if states and pending is None:
            pending = now
        if "firing" in states:
            break
        if now > 300:
            raise SystemExit("the master alert never fired")
        time.sleep(0.05)
    wall.ktsim(machine, "driver", "set", "0", "genlockMode", "0")
    wall.wait_for(lambda: not [a for a in wall.alerts("firing") + wall.alerts("pending")
                               if a["labels"]["alertname"] == "KtGenlockMasterCount"],
                  300, "the master alert resolving")
    return pending, now


def bench_wall(size, args, directory):
    wall = SimWall(directory, size, name="bench", genlock="preset", build=args.build)
    with wall:
        wall.wait_for(lambda: len(wall.query('up{job="kt"} == 1')) == size, 300, "all up")
        first = run_playbook(wall, directory)
        again = [run_playbook(wall, directory) for _ in range(args.playbook_runs)]
        wall.wait_for(lambda: not wall.alerts("firing") and not wall.alerts("pending"), 300,
                      "a quiet wall")
        latencies = [alert_latency(wall, wall.machines[1 + run % (size - 1)])
                     for run in range(args.alert_runs)]
        scrapes = [float(r["value"][1]) * 1000
                   for r in wall.query('scrape_duration_seconds{job="kt"}')]
        memory = [resident_mb(m.process.pid) for m in wall.machines]
    return {"first": first, "again": again, "memory": memory, "scrapes": scrapes,
            "pending": [p for p, _ in latencies], "firing": [f for _, f in latencies]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(REPOSITORY, "build-bench"))
    parser.add_argument("--walls", default="8,32,64")
    parser.add_argument("--alert-runs", type=int, default=3)
    parser.add_argument("--playbook-runs", type=int, default=2)
    args = parser.parse_args()
    sizes = [int(size) for size in args.walls.split(",")]
    print(f"{'machines':>8}  {'playbook s/host: first':>24}  {'unchanged':>20}  "
          f"{'exporter RSS MB':>22}  {'scrape ms':>22}  {'alert pending s':>20}  "
          f"{'alert firing s':>20}", flush=True)
    for size in sizes:
        with tempfile.TemporaryDirectory(prefix=f"wall{size}-") as directory:
            result = bench_wall(size, args, directory)
        print(f"{size:>8}  {result['first']:>24.2f}  {spread(result['again']):>20}  "
              f"{spread(result['memory']):>22}  {spread(result['scrapes']):>22}  "
              f"{spread(result['pending']):>20}  {spread(result['firing']):>20}", flush=True)
    print("(median [min-max]; alerts wait `for` 6 s: 1 min shortened tenfold with the "
          "1 s scrape interval)")


if __name__ == "__main__":
    main()
