"""Who may read and change through the panel.

On a loopback address only this machine's users reach the panel, so reads
and changes are open (still behind the CSRF check). On any other address a
change needs the panel token, sent as ``Authorization: Bearer TOKEN``; reads
need it too unless the server was started with --open-reads. The token is
made on first start and kept, mode 0600, in the user's configuration.
"""
from __future__ import annotations

import hmac
import ipaddress
import os
import secrets
from dataclasses import dataclass
from pathlib import Path

TOKEN_FILE = "panel-token"


def config_dir() -> Path:
    """$XDG_CONFIG_HOME/ktstat, else ~/.config/ktstat."""
    base = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.path.expanduser("~"), ".config")
    return Path(base) / "ktstat"


def load_or_make_token(directory: Path) -> tuple[str, bool]:
    """The panel token and whether it was made now.

    The file is created with mode 0600 in one step (O_EXCL), so the token is
    never readable by others, not even for a moment; a token file that others
    can read is refused rather than used.
    """
    path = directory / TOKEN_FILE
    try:
        return _read_token(path), False
    except FileNotFoundError:
        pass
    directory.mkdir(parents=True, exist_ok=True, mode=0o700)
    token = secrets.token_urlsafe(32)
    descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o600)
    with os.fdopen(descriptor, "w") as file:
        file.write(token + "\n")
    return token, True


def _read_token(path: Path) -> str:
    descriptor = os.open(path, os.O_RDONLY | os.O_NOFOLLOW)
    with os.fdopen(descriptor) as file:
        mode = os.fstat(file.fileno()).st_mode
        if mode & 0o077:
            raise PermissionError(f"{path}: others may read the panel token "
                                  f"(mode {mode & 0o777:o}); make it 0600")
        token = file.read().strip()
    if len(token) < 16:
        raise PermissionError(f"{path}: the panel token is too short; remove the file "
                              "to have a new one made")
    return token


def is_loopback(host: str) -> bool:
    """True for 127.0.0.0/8, ::1 and "localhost"."""
    host = host.strip("[]")
    if host == "localhost":
        return True
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return False


LOOPBACK_NAMES = ("127.0.0.1", "localhost", "[::1]", "::1")


@dataclass(frozen=True)
class Policy:
    """What a request must carry.

    `token` is None on a loopback address (no token needed); `open_reads`
    lets reads through without it; `read_only` refuses every change;
    `csrf` is the value every change must echo in the X-CSRF-Token header.
    """

    token: str | None
    open_reads: bool
    read_only: bool
    csrf: str
    loopback: bool

    def authorised(self, header: str | None) -> bool:
        """Whether an Authorization header carries the panel token."""
        if self.token is None:
            return True
        scheme, _, given = (header or "").partition(" ")
        return scheme.lower() == "bearer" and hmac.compare_digest(given.strip().encode(),
                                                                  self.token.encode())

    def csrf_ok(self, header: str | None) -> bool:
        return header is not None and hmac.compare_digest(header.encode(), self.csrf.encode())

    def host_ok(self, host_header: str | None) -> bool:
        """On loopback only loopback names are served: a page of another site
        whose name was pointed at 127.0.0.1 (DNS rebinding) gets nothing."""
        return not self.loopback or _host_name(host_header or "") in LOOPBACK_NAMES


def _host_name(header: str) -> str:
    """The name of a Host header, without its port: "[::1]:80" -> "[::1]"."""
    if header.startswith("["):
        return header.split("]", 1)[0] + "]"
    return header.rsplit(":", 1)[0]


def make_policy(host: str, token: str | None, open_reads: bool, read_only: bool) -> Policy:
    loopback = is_loopback(host)
    return Policy(token=None if loopback else token, open_reads=open_reads or loopback,
                  read_only=read_only, csrf=secrets.token_urlsafe(32), loopback=loopback)
