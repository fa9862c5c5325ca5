"""The panel's routes: the pages, and the JSON API under them.

Reads:   GET /api/session, /api/displays, /api/displays/{id}, /api/sensors, /api/wall
Changes: POST /api/genlock-mode, /api/genlock-method, /api/swap-interval,
         /api/settings/{name}, /api/displays/{id}/gamma, /api/displays/{id}/desktop-mode

Every change answers {"control", "before", "after", "note"}; a refusal of
the library answers 409 with its reason; bad input 4xx with the reason. The
API is described at /openapi.json (and in openapi.json beside this module).
"""
from __future__ import annotations

import logging
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Callable

from fastapi import FastAPI, HTTPException, Request
from fastapi.exceptions import RequestValidationError
from fastapi.responses import JSONResponse, RedirectResponse
from fastapi.staticfiles import StaticFiles
from fastapi.templating import Jinja2Templates
from starlette.exceptions import HTTPException as StarletteHTTPException

from ..board import Board
from ..enums import VideoOut
from ..errors import KtError, ZantError
from ..records import SystemVideoMode
from . import changes, readings
from .access import Policy
from .guards import Guard
from .settings import BY_NAME
from .wall import WallError, wall

HERE = Path(__file__).parent
log = logging.getLogger("ktstat.serve")


@dataclass
class Options:
    """What `ktstat serve` was told, as the app needs it."""

    policy: Policy
    prometheus: str | None = None
    panel_port: int = 9478
    sample_interval: float = 2.0


class Failure(changes._Body):
    """Why a request was refused, in words; a refusal of the library also
    names its function, result code and the control it came from."""

    error: str
    function: str | None = None
    code: int | None = None
    control: str | None = None


# The refusals every change can answer, for the API's description.
REFUSALS: dict[int | str, dict[str, Any]] = {
    status: {"model": Failure, "description": text} for status, text in [
        (400, "a body that does not parse"),
        (401, "the panel token is needed (a panel on another address than loopback)"),
        (403, "read-only panel, missing CSRF token, or a request from another site"),
        (404, "no such display or setting"),
        (409, "the library refused the change: its reason in words"),
        (413, "a body larger than 16 KiB"),
        (422, "a value of the wrong type or out of the library's range"),
    ]}


class ChangeResult(changes._Body):
    """What a change did: the value before and after, and a note when the
    change was made only in part."""

    control: str
    before: str
    after: str
    note: str | None


def _reason(error: RequestValidationError) -> str:
    """The validation errors in one line: "value: must be from 0 to 15"."""
    parts = []
    for item in error.errors():
        if item["type"] == "value_error.jsondecode":
            return f"the body is not JSON: {item['msg']}"
        where = ".".join(str(p) for p in item["loc"] if p not in ("body", "path", "query"))
        parts.append(f"{where}: {item['msg']}" if where else item["msg"])
    return "; ".join(parts)


def create_app(opener: Callable[[], Board], options: Options) -> Any:
    """The panel as an ASGI application, behind its Guard."""
    access = readings.BoardAccess(opener)
    history = readings.SensorHistory(access, options.sample_interval)
    templates = Jinja2Templates(directory=str(HERE / "templates"))
    policy = options.policy
    api = FastAPI(title="ktstat control panel", version="1",
                  description=__doc__, docs_url=None, redoc_url=None,
                  on_startup=[history.start], on_shutdown=[history.stop])
    api.mount("/static", StaticFiles(directory=str(HERE / "static")), name="static")

    @api.exception_handler(RequestValidationError)
    async def invalid(request: Request, error: RequestValidationError) -> JSONResponse:
        return JSONResponse({"error": _reason(error)}, status_code=422)

    @api.exception_handler(StarletteHTTPException)
    async def http_error(request: Request, error: StarletteHTTPException) -> JSONResponse:
        return JSONResponse({"error": str(error.detail)}, status_code=error.status_code)

    @api.exception_handler(changes.Refused)
    async def refused(request: Request, error: changes.Refused) -> JSONResponse:
        log.warning("%s: refused: %s", error.control, error)
        return JSONResponse({"error": error.reason, "function": error.function,
                             "code": error.code, "control": error.control}, status_code=409)

    @api.exception_handler(KtError)
    async def no_board(request: Request, error: KtError) -> JSONResponse:
        return JSONResponse({"error": str(error)}, status_code=503)

    def output_of(display: int) -> VideoOut:
        try:
            return VideoOut(display)
        except ValueError:
            raise HTTPException(404, f"no display {display}; displays are "
                                f"{', '.join(str(int(o)) for o in VideoOut)}") from None

    def present(board: Board, display: int) -> VideoOut:
        output = output_of(display)
        if display not in [d["id"] for d in readings.displays(board)]:
            raise HTTPException(404, f"no display {display} on this adapter")
        return output

    # -- pages -------------------------------------------------------------

    @api.get("/", include_in_schema=False)
    def home() -> RedirectResponse:
        return RedirectResponse("/display/0")

    def page(request: Request, template: str, **values: Any) -> Any:
        return templates.TemplateResponse(template, {
            "request": request, "csrf": policy.csrf, "read_only": policy.read_only,
            "token_needed": policy.token is not None, "open_reads": policy.open_reads,
            "wall": options.prometheus is not None, **values})

    @api.get("/display/{display}", include_in_schema=False)
    def display_page(request: Request, display: int) -> Any:
        output = output_of(display)
        return page(request, "display.html", display=int(output), name=output.label)

    @api.get("/wall", include_in_schema=False)
    def wall_page(request: Request) -> Any:
        if options.prometheus is None:
            raise HTTPException(404, "no wall: start the panel with --prometheus URL")
        return page(request, "wall.html", prometheus=options.prometheus)

    # -- reads ---------------------------------------------------------------

    @api.get("/api/session", summary="What this panel allows, and the CSRF token for changes")
    def session() -> dict[str, Any]:
        return {"csrf": policy.csrf, "read_only": policy.read_only,
                "token_needed": policy.token is not None, "open_reads": policy.open_reads}

    @api.get("/api/displays", summary="The displays of the board")
    def list_displays() -> list[dict[str, Any]]:
        with access.board() as board:
            return readings.displays(board)

    @api.get("/api/displays/{display}", summary="Everything a display's page shows")
    def display_state(display: int) -> dict[str, Any]:
        with access.board() as board:
            return readings.display_state(board, present(board, display))

    @api.get("/api/sensors", summary="The sensors over the last minutes")
    def sensors() -> dict[str, Any]:
        return history.document()

    @api.get("/api/wall", summary="The boards of the wall, from Prometheus")
    def wall_state() -> dict[str, Any]:
        if options.prometheus is None:
            raise HTTPException(404, "no wall: start the panel with --prometheus URL")
        try:
            return wall(options.prometheus, options.panel_port)
        except WallError as error:
            raise HTTPException(502, str(error)) from None

    # -- changes -------------------------------------------------------------

    @api.post("/api/genlock-mode", response_model=ChangeResult, responses=REFUSALS, summary="Set the genlock mode")
    def genlock_mode(body: changes.GenlockModeChange) -> dict[str, Any]:
        with access.board() as board:
            return _logged(changes.set_genlock_mode(board, body))

    @api.post("/api/genlock-method", response_model=ChangeResult, responses=REFUSALS,
              summary="Set the genlock method")
    def genlock_method(body: changes.GenlockMethodChange) -> dict[str, Any]:
        with access.board() as board:
            return _logged(changes.set_genlock_method(board, body))

    @api.post("/api/swap-interval", response_model=ChangeResult, responses=REFUSALS,
              summary="Set the swap interval")
    def swap_interval(body: changes.SwapIntervalChange) -> dict[str, Any]:
        with access.board() as board:
            return _logged(changes.set_swap_interval(board, body))

    @api.post("/api/settings/{name}", response_model=ChangeResult, responses=REFUSALS,
              summary="Set a named driver setting")
    def setting(name: str, body: changes.SettingChange) -> dict[str, Any]:
        found = BY_NAME.get(name)
        if found is None:
            raise HTTPException(404, f"no setting named {name[:64]!r}; settings: "
                                + ", ".join(BY_NAME))
        with access.board() as board:
            try:
                value = found.check(body.value, board)
            except ValueError as error:
                raise HTTPException(422, f"value: {error}") from None
            return _logged(changes.set_setting(board, name, found.attribute, value))

    @api.post("/api/displays/{display}/gamma", response_model=ChangeResult, responses=REFUSALS,
              summary="Load the gamma ramps of a display")
    def gamma(display: int, body: changes.GammaChange) -> dict[str, Any]:
        with access.board() as board:
            return _logged(changes.set_gamma(board, present(board, display), body))

    @api.post("/api/displays/{display}/desktop-mode", response_model=ChangeResult, responses=REFUSALS,
              summary="Change a display's desktop mode to one it offers")
    def desktop_mode(display: int, body: changes.DesktopModeChange) -> dict[str, Any]:
        with access.board() as board:
            output = present(board, display)
            try:
                offered = {str(m) for m in board.desktop_modes(output)}
            except ZantError as error:
                raise changes.Refused(error, "desktop_mode") from None
            if body.mode not in offered:
                raise HTTPException(422, f"mode: {body.mode} is not a mode display {display} "
                                    f"offers ({', '.join(readings.in_order(offered)) or 'none'})")
            mode = SystemVideoMode.parse(body.mode)
            return _logged(changes.set_desktop_mode(board, output, mode))

    return Guard(api, policy), api


def openapi_document() -> dict[str, Any]:
    """The API's OpenAPI description, as /openapi.json serves it."""
    from .access import make_policy
    from ..board import open as open_board  # not called: describing opens nothing
    _, api = create_app(open_board, Options(make_policy("127.0.0.1", None, False, False)))
    document: dict[str, Any] = api.openapi()
    return document


def _logged(result: dict[str, Any]) -> dict[str, Any]:
    """Says what changed on standard error; the values only, never a secret."""
    note = f" ({result['note']})" if result["note"] else ""
    log.warning("%s: %s -> %s%s", result["control"], result["before"], result["after"], note)
    return result


if __name__ == "__main__":  # writes the description kept in the repository
    import json
    import sys
    json.dump(openapi_document(), sys.stdout, indent=2, sort_keys=True)
    sys.stdout.write("\n")
