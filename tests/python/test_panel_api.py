"""The control panel's JSON API over HTTP: changes answered before -> after,
the library's refusals in words, bad input refused with a reason (never a
500), and the guards: CSRF, the Host of a loopback panel, --read-only, and
the panel token on any other address."""
import http.server
import json
import os
import stat
import subprocess
import threading
import urllib.parse

import pytest

from conftest import ktsim
from panel_support import OTHER_ADDRESS, csrf, other_address_usable, panel, request

needs_other_address = pytest.mark.skipif(
    not other_address_usable(),
    reason=f"{OTHER_ADDRESS} is not ours: the tests run outside their private network "
    "namespace (in_private_network.sh)")

OPENAPI = os.path.join(os.path.dirname(__file__), "..", "..", "python", "kt", "panel",
                       "openapi.json")


@pytest.fixture
def served(tmp_path):
    with panel(tmp_path) as running:
        yield running


def post(served, path, body=None, raw=None, headers=None):
    headers = {"X-CSRF-Token": csrf(served.url), **(headers or {})}
    return request(served.url + path, body, headers=headers, raw=raw)


def board():
    """The simulated board as `ktsim show --json` tells it."""
    return json.loads(ktsim("show", "--json"))["displays"][0]


def state(served):
    status, document = request(served.url + "api/displays/0")
    assert status == 200, document
    return {key: document[key] for key in ("sync", "gamma", "desktop", "settings")}


# (path, body, the value ktsim shows afterwards, before, after)
CHANGES = [
    ("api/genlock-mode", {"value": "slave"},
     lambda b: b["board"]["sync"]["genlockMode"]["value"], "master", "slave", 0),
    ("api/genlock-method", {"value": 2},
     lambda b: b["board"]["sync"]["genlockMethod"]["value"], "1", "2", 2),
    ("api/swap-interval", {"value": 15},
     lambda b: b["board"]["sync"]["swapInterval"], "1", "15", 15),
    ("api/displays/0/desktop-mode", {"mode": "800x600@60"},
     lambda b: "{width}x{height}@{refreshHz}".format(**b["desktop"]["current"]),
     "1280x1024@60", "800x600@60", "800x600@60"),
]


@pytest.mark.parametrize("path, body, shown, before, after, expected", CHANGES,
                         ids=[c[0] for c in CHANGES])
def test_a_change_answers_before_and_after(served, path, body, shown, before, after,
                                           expected):
    status, answer = post(served, path, body)
    assert status == 200, answer
    assert (answer["before"], answer["after"], answer["note"]) == (before, after, None)
    assert shown(board()) == expected
    assert f"{before} -> {after}" in served.log_text()


def test_gamma_and_a_named_setting_reach_the_driver(served):
    status, answer = post(served, "api/displays/0/gamma", {"red": 2.2, "green": 1, "blue": 0.5})
    assert status == 200 and answer["after"] == "2.20 1.00 0.50", answer
    status, answer = post(served, "api/settings/FogPerPixel", {"value": True})
    assert status == 200 and (answer["before"], answer["after"]) == ("off", "on"), answer
    status, answer = post(served, "api/settings/ExternalMsaaSamples", {"value": 4})
    assert status == 200 and answer["after"] == "4", answer
    document = state(served)
    assert document["gamma"]["red"] == pytest.approx(2.2)
    assert document["settings"]["FogPerPixel"] is True
    assert document["settings"]["ExternalMsaaSamples"] == 4


def test_a_refusal_of_the_library_is_told_in_its_words(served):
    ktsim("fault", "on", "escape=0x6000060:0x80000019:fail")  # setting the genlock method
    status, answer = post(served, "api/genlock-method", {"value": 2})
    assert status == 409, answer
    assert answer["error"].startswith("invalid parameter")
    assert (answer["function"], answer["code"]) == ("zantSetGenlockMethod", 1)
    assert board()["board"]["sync"]["genlockMethod"]["value"] == 1


def test_genlock_result_3_is_a_change_made_without_the_cleanup_program(served):
    ktsim("fault", "on", "session=no-input-desktop")
    status, answer = post(served, "api/genlock-mode", {"value": "slave-external"})
    assert status == 200, answer
    assert answer["note"] == "set, but the cleanup program did not run"
    assert (answer["before"], answer["after"]) == ("master", "slave-external")
    assert board()["board"]["sync"]["genlockMode"]["value"] == 2


BIG_NUMBER = b'{"value": ' + b"9" * 5000 + b"}"
DEEP = b"[" * 5000 + b"]" * 5000
# (path, body or raw bytes, status, words of the reason)
BAD_INPUT = [
    ("api/genlock-mode", {"value": "sideways"}, 422, "permitted: 'slave', 'master'"),
    ("api/genlock-mode", {"value": 1}, 422, "permitted"),
    ("api/genlock-mode", {}, 422, "value: field required"),
    ("api/genlock-mode", {"value": "slave", "force": True}, 422, "force: extra fields"),
    ("api/genlock-mode", b"slave", 422, "not JSON"),
    ("api/genlock-mode", b"[]", 422, "value: field required"),
    ("api/genlock-mode", BIG_NUMBER, 400, "error parsing the body"),
    ("api/genlock-mode", DEEP, 400, "error parsing the body"),
    ("api/genlock-mode", b" " * 20000, 413, "larger than 16384 bytes"),
    ("api/genlock-method", {"value": 3}, 422, "must be 1 or 2"),
    ("api/genlock-method", {"value": "2"}, 422, "not a valid integer"),
    ("api/swap-interval", {"value": 16}, 422, "from 0 to 15"),
    ("api/swap-interval", {"value": -1}, 422, "from 0 to 15"),
    ("api/swap-interval", {"value": 2**40}, 422, "from 0 to 15"),
    ("api/swap-interval", {"value": 1.5}, 422, "not a valid integer"),
    ("api/swap-interval", {"value": True}, 422, "not a valid integer"),
    ("api/swap-interval", {"value": None}, 422, "none is not an allowed value"),
    ("api/displays/0/gamma", {"red": 4.0001, "green": 1, "blue": 1}, 422, "red: must be from 0 to 4"),
    ("api/displays/0/gamma", {"red": 1, "green": -0.5, "blue": 1}, 422, "green: must be from 0"),
    ("api/displays/0/gamma", b'{"red": NaN, "green": 1, "blue": 1}', 422, "red: must be from"),
    ("api/displays/0/gamma", b'{"red": 1, "green": 1, "blue": Infinity}', 422, "blue: must be"),
    ("api/displays/0/gamma", {"red": "2.2", "green": 1, "blue": 1}, 422, "red: must be a number"),
    ("api/displays/0/gamma", {"red": 1, "green": 1}, 422, "blue: field required"),
    ("api/displays/7/gamma", {"red": 1, "green": 1, "blue": 1}, 404, "no display 7"),
    ("api/displays/1/gamma", {"red": 1, "green": 1, "blue": 1}, 404, "no display 1 on this"),
    ("api/displays/-1/gamma", {"red": 1, "green": 1, "blue": 1}, 404, "no display -1"),
    ("api/displays/one/gamma", {"red": 1, "green": 1, "blue": 1}, 422, "not a valid integer"),
    ("api/displays/0/desktop-mode", {"mode": "801x600@60"}, 422, "not a mode display 0 offers"),
    ("api/displays/0/desktop-mode", {"mode": "wide"}, 422, "not a mode such as 1280x1024@60"),
    ("api/displays/0/desktop-mode", {"mode": "9" * 100}, 422, "not a mode such as"),
    ("api/settings/ExternalMsaaSamples", {"value": 5}, 422, "must be from 0 to 4"),
    ("api/settings/FogPerPixel", {"value": 1}, 422, "must be true or false"),
    ("api/settings/StereoFocalDistance", {"value": 1e39}, 422, "must be a finite number"),
    ("api/settings/PointSizeMinClamp", {"value": 2**31}, 422, "must be from 0 to 2147483647"),
    ("api/settings/NoSuchSetting", {"value": 1}, 404, "no setting named 'NoSuchSetting'"),
    ("api/nothing-here", {"value": 1}, 404, "Not Found"),
]


def test_bad_input_gets_4xx_with_a_reason_and_changes_nothing(served):
    before = state(served)
    wrong = []
    for path, body, status, words in BAD_INPUT:
        raw = body if isinstance(body, bytes) else None
        answer_status, answer = post(served, path, None if raw else body, raw=raw)
        if answer_status != status or words not in answer.get("error", ""):
            wrong.append((path, body if raw is None else raw[:40], answer_status, answer))
    assert wrong == []
    assert state(served) == before
    assert "Traceback" not in served.log_text()


def test_a_change_without_the_csrf_token_is_refused(served):
    headers_cases = [{}, {"X-CSRF-Token": "forged"},
                     {"X-CSRF-Token": csrf(served.url), "Origin": "http://elsewhere.example"}]
    for headers in headers_cases:
        status, answer = request(served.url + "api/genlock-mode", {"value": "slave"},
                                 headers=headers)
        assert status == 403, (headers, answer)
        assert "CSRF" in answer["error"] or "another site" in answer["error"]
    assert board()["board"]["sync"]["genlockMode"]["value"] == 1


def test_a_loopback_panel_answers_only_to_loopback_names(served):
    port = served.url.rsplit(":", 1)[1].strip("/")
    for host, expected in [("localhost:" + port, 200), ("127.0.0.1:" + port, 200),
                           ("attacker.example:" + port, 400), ("attacker.example", 400)]:
        status, _ = request(served.url + "api/displays", headers={"Host": host})
        assert status == expected, host


def test_read_only_serves_the_page_without_changes(tmp_path):
    with panel(tmp_path, "--read-only") as served:
        status, page = request(served.url + "display/0")
        assert status == 200 and "<form" not in page.split("<main>")[1].split("</main>")[0]
        status, answer = post(served, "api/genlock-mode", {"value": "slave"})
        assert (status, answer["error"]) == (403, "the panel is read-only (started with "
                                                  "--read-only)")
    assert board()["board"]["sync"]["genlockMode"]["value"] == 1


@needs_other_address
def test_another_address_needs_the_token_kept_0600(tmp_path):
    listen = f"{OTHER_ADDRESS}:0"
    token_file = tmp_path / "config" / "ktstat" / "panel-token"
    with panel(tmp_path, listen=listen) as served:
        token = token_file.read_text().strip()
        assert stat.S_IMODE(token_file.stat().st_mode) == 0o600
        assert "panel token was made" in served.log_text()
        assert token not in served.log_text()
        bearer = {"Authorization": f"Bearer {token}"}
        assert request(served.url + "api/displays")[0] == 401  # reads need it too
        session = csrf(served.url, bearer)
        for headers in [{}, {"Authorization": "Bearer wrong"}, {"Authorization": token}]:
            status, answer = request(served.url + "api/genlock-mode", {"value": "slave"},
                                     headers={"X-CSRF-Token": session, **headers})
            assert status == 401 and "panel token" in answer["error"], headers
        assert board()["board"]["sync"]["genlockMode"]["value"] == 1
        status, answer = request(served.url + "api/genlock-mode", {"value": "slave"},
                                 headers={"X-CSRF-Token": session, **bearer})
        assert status == 200, answer
    with panel(tmp_path, "--open-reads", listen=listen) as served:  # the same token again
        assert token_file.read_text().strip() == token
        assert "panel token" not in served.log_text()
        assert request(served.url + "api/displays")[0] == 200
        status, _ = request(served.url + "api/genlock-mode", {"value": "master"},
                            headers={"X-CSRF-Token": csrf(served.url)})
        assert status == 401


@needs_other_address
def test_a_token_file_others_can_read_is_refused(tmp_path):
    token_file = tmp_path / "config" / "ktstat" / "panel-token"
    token_file.parent.mkdir(parents=True)
    token_file.write_text("x" * 40)
    token_file.chmod(0o644)
    done = subprocess.run([os.environ["KTSTAT"], "serve", "--listen", f"{OTHER_ADDRESS}:0"],
                          capture_output=True, text=True, timeout=60,
                          env=dict(os.environ, XDG_CONFIG_HOME=str(tmp_path / "config")))
    assert done.returncode == 1
    assert "others may read the panel token" in done.stderr and "x" * 40 not in done.stderr
    assert len(done.stderr.splitlines()) == 1


def test_bad_command_lines_are_told_in_one_line(tmp_path):
    with panel(tmp_path) as served:
        taken = served.url.split("//")[1].strip("/")
        for words, code, text in [(["--listen", "nowhere"], 2, "HOST:PORT"),
                                  (["--listen", "127.0.0.1:70000"], 2, "HOST:PORT"),
                                  (["--prometheus", "file:///etc/passwd"], 2, "http://"),
                                  (["--listen", taken], 1, "cannot serve on")]:
            done = subprocess.run([os.environ["KTSTAT"], "serve", *words], capture_output=True,
                                  text=True, timeout=60, stdin=subprocess.DEVNULL)
            assert done.returncode == code and text in done.stderr, (words, done.stderr)
            assert "Traceback" not in done.stderr


def test_the_api_description_in_the_repository_is_the_one_served(served):
    status, served_document = request(served.url + "openapi.json")
    assert status == 200
    with open(OPENAPI) as committed:
        assert json.load(committed) == served_document, \
            "regenerate it: python3 -m kt.panel.app > python/kt/panel/openapi.json"
    paths = served_document["paths"]
    assert {"/api/genlock-mode", "/api/displays/{display}/gamma",
            "/api/settings/{name}"} <= set(paths)


def test_the_wall_names_each_boards_sync_state_from_prometheus():
    """The wall's rows from a Prometheus that answers as the exporters' series would."""
    from kt.panel.wall import wall

    instance = {"instance": "10.0.0.7:9477", "host": "ig07", "wall": "north"}
    series = {
        "kt_up": [(instance, 1)],
        "kt_board_info": [({**instance, "model": "Vantix 720q"}, 1)],
        "kt_genlock_mode": [(instance, 0)],
        "kt_genlock_locked": [(instance, 0)],
        "kt_sync_state == 1": [({**instance, "state": "timing differs"}, 1)],
        "kt_temperature_celsius": [({**instance, "sensor": "chip0"}, 61.25)],
    }

    class Prometheus(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            query = urllib.parse.parse_qs(urllib.parse.urlparse(self.path).query)["query"][0]
            result = [{"metric": m, "value": [0, str(v)]} for m, v in series[query]]
            body = json.dumps({"status": "success", "data": {"result": result}}).encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Prometheus)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        rows = wall(f"http://127.0.0.1:{server.server_address[1]}", 9478)["boards"]
    finally:
        server.shutdown()
        thread.join()
    assert [(b["host"], b["genlock_mode"], b["genlock_locked"], b["sync_state"]) for b in rows] \
        == [("ig07", "slave", False, "timing differs")]
