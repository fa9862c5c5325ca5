#!/usr/bin/env bash
# One Wine prefix and one virtual X display, shared by every Wine test of a
# test run: starting a prefix costs far more than any test in it.
#
#   wine_session.sh start DIR          a new prefix in DIR/prefix, its wineserver kept
#                                      running, and an Xvfb whose display is in DIR/display
#   wine_session.sh stop DIR           ends that wineserver and Xvfb, removes the prefix
#   wine_session.sh wine DIR EXE ARG...   runs a Windows program in the session
#   wine_session.sh env DIR CMD ARG...    runs a command of this machine in the session,
#                                      with WINE naming the Wine loader
#
# KT_WINE64 names Wine's 64-bit loader (wine64).
set -euo pipefail

wine=${KT_WINE64:?KT_WINE64 names the wine64 loader}
server=$(dirname "$(realpath "$wine")")/wineserver
[[ -x $server ]] || server=wineserver

session_environment() { # dir
    local dir=$1
    export WINEPREFIX=$dir/prefix
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=" # no .NET or HTML engine installers
    export WINE=$wine
    [[ -s $dir/display ]] && DISPLAY=:$(cat "$dir/display") && export DISPLAY
    return 0
}

start_xvfb() { # dir
    local dir=$1
    rm -f "$dir/display"
    # Xvfb writes its display number to descriptor 3 once it takes clients.
    setsid Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp \
        3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    for _ in $(seq 100); do
        [[ -s $dir/display ]] && return 0
        sleep 0.1
    done
    echo "wine_session: Xvfb did not start: $(cat "$dir/xvfb.log")" >&2
    return 1
}

stop() { # dir
    local dir=$1
    if [[ -d $dir/prefix ]]; then
        (session_environment "$dir" && "$server" -k 2>/dev/null) || true
    fi
    if [[ -s $dir/xvfb.pid ]]; then
        kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
        rm -f "$dir/xvfb.pid"
    fi
    rm -rf "$dir/prefix" "$dir/display"
}

start() { # dir
    local dir=$1
    mkdir -p "$dir"
    stop "$dir"
    start_xvfb "$dir"
    session_environment "$dir"
    mkdir -p "$WINEPREFIX"
    # The server stays until stop, so no test waits for a new one. No process
    # left running may hold the caller's output open: the test runner waits
    # for it to close.
    "$server" -p </dev/null >/dev/null 2>&1
    "$wine" wineboot --init </dev/null >"$dir/wineboot.log" 2>&1 \
        || { echo "wine_session: wineboot failed:" >&2; cat "$dir/wineboot.log" >&2; return 1; }
    echo "Wine prefix $WINEPREFIX on display $DISPLAY"
}

[[ $# -ge 2 ]] || { echo "usage: wine_session.sh start|stop|wine|env DIR ..." >&2; exit 2; }
session=$(realpath -m "$2") # Wine takes only an absolute prefix
case "$1" in
    start) start "$session" ;;
    stop) stop "$session" ;;
    wine) session_environment "$session"; shift 2; exec "$wine" "$@" ;;
    env) session_environment "$session"; shift 2; exec "$@" ;;
    *) echo "usage: wine_session.sh start|stop|wine|env DIR ..." >&2; exit 2 ;;
esac
