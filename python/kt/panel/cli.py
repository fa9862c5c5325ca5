"""`ktstat serve`: its options, and starting the panel. Loads nothing heavy
until the panel starts, so ktstat's other commands do not pay for it."""
from __future__ import annotations

import sys

TYPE_CHECKING = False  # the type checker's view; `typing` itself is not loaded
if TYPE_CHECKING:
    import argparse
    from typing import Any, Callable

    from ..board import Board

DEFAULT_LISTEN = "127.0.0.1:9478"


def add_parser(commands: Any) -> None:
    serve = commands.add_parser("serve", help="serve the control panel in the browser")
    serve.add_argument("--listen", default=DEFAULT_LISTEN, metavar="HOST:PORT",
                       help=f"where to serve the panel (default {DEFAULT_LISTEN}; on any "
                       "address but loopback, changes need the panel token)")
    serve.add_argument("--read-only", action="store_true",
                       help="show the state only, without any change control")
    serve.add_argument("--open-reads", action="store_true",
                       help="on a non-loopback address, let reads through without the token")
    serve.add_argument("--prometheus", metavar="URL",
                       help="the site's Prometheus, for the wall page (/wall)")
    serve.add_argument("--sample-every", type=float, default=2.0, metavar="SECONDS",
                       help="how often the sensor charts take a sample (default 2; they "
                       "keep the last 10 minutes)")
    serve.add_argument("--panel-port", type=_panel_port, metavar="PORT",
                       help="the port of the other machines' panels, for the wall's links, "
                       "1 to 65535 (default: this panel's port)")


def _panel_port(text: str) -> int:
    """--panel-port: a port another machine's panel listens on, 1 to 65535."""
    import argparse

    from ..ktstat import port_number
    port = port_number(text)
    if not port:  # none, or 0: a link cannot name the port a panel was given by the system
        raise argparse.ArgumentTypeError(f"'{text}' is not a port of 1 to 65535")
    return port


def split_listen(text: str) -> tuple[str, int]:
    """("host", port) of HOST:PORT, the host without the brackets of an IPv6
    address; ValueError saying what is wrong. The port is ASCII digits, as
    the exporter's --listen takes it."""
    from ..ktstat import is_host_name, port_number
    host, colon, digits = text.rpartition(":")
    host, port = host.strip("[]"), port_number(digits)
    if not (colon and host and port is not None):
        raise ValueError(f"--listen wants HOST:PORT with a port of 0 to 65535, not '{text}'")
    if not is_host_name(host):
        raise ValueError(f"--listen: '{host}' is not a host name")
    return host, port


def run(args: argparse.Namespace | Any, opener: Callable[[], Board]) -> int:
    from ..errors import KtError
    from ..ktstat import UsageError
    try:
        host, port = split_listen(args.listen)
    except ValueError as error:
        raise UsageError(str(error)) from None
    if args.prometheus is not None and not args.prometheus.startswith(("http://", "https://")):
        raise UsageError(f"--prometheus wants an http:// or https:// URL, not "
                         f"'{args.prometheus}'")
    if not 0.1 <= args.sample_every <= 60:  # false for NaN too
        raise UsageError(f"--sample-every wants 0.1 to 60 seconds, not {args.sample_every:g}")
    import logging

    import uvicorn

    from .access import config_dir, is_loopback, load_or_make_token, make_policy
    from .app import Options, create_app

    token = None
    if not is_loopback(host) and not args.read_only:
        try:
            token, made = load_or_make_token(config_dir())
        except OSError as error:
            raise KtError(f"cannot keep the panel token: {error}") from None
        if made:
            _show_token_once(token, config_dir())
    listening = _bind(host, port, args.listen)
    bound = listening.getsockname()[1]  # the port the system chose for port 0
    policy = make_policy(host, token, args.open_reads, args.read_only)
    options = Options(policy=policy, prometheus=args.prometheus,
                      panel_port=args.panel_port or bound, sample_interval=args.sample_every)
    app, _ = create_app(opener, options)
    logging.basicConfig(format="ktstat serve: %(message)s", stream=sys.stderr)
    config = uvicorn.Config(app, host=host, port=port, access_log=False, log_level="warning",
                            server_header=False, lifespan="on")
    server = uvicorn.Server(config)
    where = f"[{host}]" if ":" in host else host
    print(f"ktstat: serving the control panel on http://{where}:{bound}/"
          + (" (read-only)" if args.read_only else ""), file=sys.stderr, flush=True)
    server.run(sockets=[listening])
    return 0


def _bind(host: str, port: int, listen: str) -> Any:
    """The listening socket, bound here so that a refusal reads as one line."""
    import socket

    from ..errors import KtError
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    listening = socket.socket(family, socket.SOCK_STREAM)
    listening.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        listening.bind((host, port))
        listening.listen(128)  # from here on a client may connect: the server accepts later
    except OSError as error:
        listening.close()
        raise KtError(f"cannot serve on {listen}: {error.strerror or error}") from None
    return listening


def _show_token_once(token: str, where: Any) -> None:
    """Tells the new token on the terminal, once; never into a log: when
    standard error is not a terminal, only where to read it is said."""
    if sys.stderr.isatty():
        print(f"ktstat: the panel token, shown this once: {token}\n"
              f"ktstat: (kept in {where}/panel-token, mode 0600)", file=sys.stderr, flush=True)
    else:
        print(f"ktstat: a panel token was made and kept in {where}/panel-token (mode 0600)",
              file=sys.stderr, flush=True)
