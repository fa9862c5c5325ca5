"""The checks every request passes before it reaches a route, as one ASGI
layer: the Host a loopback panel answers to, the panel token, the CSRF
token and the size of a change's body; and the headers every answer carries.
"""
from __future__ import annotations

import json
from typing import Any, Awaitable, Callable, MutableMapping
from urllib.parse import urlsplit

from .access import Policy

Scope = MutableMapping[str, Any]
Message = MutableMapping[str, Any]
Receive = Callable[[], Awaitable[Message]]
Send = Callable[[Message], Awaitable[None]]
App = Callable[[Scope, Receive, Send], Awaitable[None]]

# A change's body is a handful of fields; anything larger is refused unread.
BODY_LIMIT = 16 * 1024

SAFE_METHODS = ("GET", "HEAD")

# The page loads nothing from elsewhere and runs only its own scripts.
HEADERS = [
    (b"content-security-policy", b"default-src 'self'; img-src 'self' data:; "
     b"frame-ancestors 'none'; base-uri 'none'; form-action 'self'"),
    (b"x-content-type-options", b"nosniff"),
    (b"referrer-policy", b"no-referrer"),
    (b"x-frame-options", b"DENY"),
    (b"cache-control", b"no-store"),
]


class Guard:
    """Refuses what the policy does not allow, with a JSON reason."""

    def __init__(self, app: App, policy: Policy, body_limit: int = BODY_LIMIT) -> None:
        self.app = app
        self.policy = policy
        self.body_limit = body_limit

    async def __call__(self, scope: Scope, receive: Receive, send: Send) -> None:
        if scope["type"] != "http":
            await self.app(scope, receive, send)
            return
        headers = {key.decode("latin-1").lower(): value.decode("latin-1")
                   for key, value in scope.get("headers", [])}
        refusal = self._refusal(scope, headers)
        if refusal is None and scope["method"] not in SAFE_METHODS:
            body, refusal = await self._body(headers, receive)
            if refusal is None:
                receive = _replay(body)
        send = _with_headers(send)
        if refusal is not None:
            await _answer(send, *refusal)
            return
        await self.app(scope, receive, send)

    def _refusal(self, scope: Scope, headers: dict[str, str]) -> tuple[int, str] | None:
        policy = self.policy
        if not policy.host_ok(headers.get("host")):
            return 400, "this panel answers only to 127.0.0.1 and localhost"
        path = scope["path"]
        authorised = policy.authorised(headers.get("authorization"))
        if scope["method"] in SAFE_METHODS:
            reads = path.startswith("/api/") or path == "/openapi.json"
            if reads and not (policy.open_reads or authorised):
                return 401, "reading needs the panel token (Authorization: Bearer TOKEN)"
            return None
        if policy.read_only:
            return 403, "the panel is read-only (started with --read-only)"
        if not authorised:
            return 401, "a change needs the panel token (Authorization: Bearer TOKEN)"
        origin = headers.get("origin")
        if origin is not None and urlsplit(origin).netloc != headers.get("host"):
            return 403, "a change from another site is refused"
        if not policy.csrf_ok(headers.get("x-csrf-token")):
            return 403, "a change needs the page's CSRF token (X-CSRF-Token)"
        return None

    async def _body(self, headers: dict[str, str],
                    receive: Receive) -> tuple[bytes, tuple[int, str] | None]:
        """The whole body, read up to the limit; a refusal past it."""
        too_large = 413, f"the body is larger than {self.body_limit} bytes"
        length = headers.get("content-length", "")
        if length.isdigit() and int(length) > self.body_limit:
            return b"", too_large
        chunks, size = [], 0
        while True:
            message = await receive()
            if message["type"] == "http.disconnect":
                return b"", (400, "the client went away")
            chunk = message.get("body", b"")
            size += len(chunk)
            if size > self.body_limit:
                return b"", too_large
            chunks.append(chunk)
            if not message.get("more_body", False):
                return b"".join(chunks), None


def _replay(body: bytes) -> Receive:
    sent = False

    async def receive() -> Message:
        nonlocal sent
        if sent:
            return {"type": "http.disconnect"}
        sent = True
        return {"type": "http.request", "body": body, "more_body": False}

    return receive


def _with_headers(send: Send) -> Send:
    async def sender(message: Message) -> None:
        if message["type"] == "http.response.start":
            names = {key.lower() for key, _ in message.get("headers", [])}
            message["headers"] = list(message.get("headers", [])) + [
                header for header in HEADERS if header[0] not in names]
        await send(message)

    return sender


async def _answer(send: Send, status: int, reason: str) -> None:
    body = json.dumps({"error": reason}).encode()
    await send({"type": "http.response.start", "status": status,
                "headers": [(b"content-type", b"application/json"),
                            (b"content-length", str(len(body)).encode())]})
    await send({"type": "http.response.body", "body": body})
