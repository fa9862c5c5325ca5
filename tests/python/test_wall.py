"""A simulated wall of 8 machines watched by a real Prometheus with the
shipped alerts: every target up and the master alert quiet, then a second
master and an unreadable board each seen firing through the HTTP API."""
import re
import shutil
import time
from datetime import datetime

import pytest

from wall_support import running_wall

pytestmark = pytest.mark.skipif(shutil.which("prometheus") is None,
                                reason="Debian's prometheus missing")

ALERT_SECONDS = 60  # the bound on every wait: a few scrapes and the alert's `for`


def rules_evaluated_since(wall, moment):
    """True once Prometheus evaluated every rule group after `moment` (epoch s)."""
    groups = wall.api("rules")["groups"]
    evaluated = [g["lastEvaluation"] for g in groups]
    return groups and all(_epoch(t) > moment for t in evaluated)


def _epoch(text):
    """An RFC 3339 time of the API (nanoseconds, any zone), as seconds since the epoch."""
    base, fraction, zone = re.fullmatch(r"(.*T\d\d:\d\d:\d\d)(\.\d+)?(Z|[+-]\d\d:\d\d)",
                                        text).groups()
    fraction = (fraction or ".")[:7].ljust(7, "0")
    zone = "+00:00" if zone == "Z" else zone
    return datetime.fromisoformat(base + fraction + zone).timestamp()


def test_a_wall_of_eight_alerts_on_a_second_master_and_an_unreadable_board(tmp_path):
    with running_wall(tmp_path / "wall", 8, name="dome") as wall:
        names = {m.name for m in wall.machines}
        targets = {m.target for m in wall.machines}
        assert len({m.address for m in wall.machines}) == 8  # each its own address

        def all_read():
            up = wall.query('up{job="kt"} == 1')
            boards = wall.query("kt_up == 1")
            return ({r["metric"]["instance"] for r in up} == targets and
                    {r["metric"]["host"] for r in boards} == names)

        wall.wait_for(all_read, ALERT_SECONDS, "every target up and read")
        masters = wall.query('sum by (wall) (kt_genlock_mode == bool 1)')
        assert [(r["metric"], r["value"][1]) for r in masters] == [({"wall": "dome"}, "1")]
        ready = time.time()
        wall.wait_for(lambda: rules_evaluated_since(wall, ready), ALERT_SECONDS,
                      "a rule evaluation")
        assert wall.alerts("firing") == [] and wall.alerts("pending") == []

        second, broken = wall.machines[3], wall.machines[5]
        wall.ktsim(second, "driver", "set", "0", "genlockMode", "1")
        wall.ktsim(broken, "fault", "on", "escape=0x6000060:fail")
        [master_alert] = wall.wait_for_alert("KtGenlockMasterCount", ALERT_SECONDS, wall="dome")
        assert master_alert["annotations"]["summary"] == \
            "wall dome has 2 genlock masters instead of one"
        unreadable = wall.wait_for_alert("KtBoardUnreadable", ALERT_SECONDS, wall="dome")
        assert [a["labels"]["host"] for a in unreadable] == [broken.name]
        assert unreadable[0]["labels"]["instance"] == broken.target
