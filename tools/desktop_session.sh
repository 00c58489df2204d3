#!/usr/bin/env bash
# Runs a command as it would run on a desktop: in a session bus of its own
# with the accessibility bus and its registry up (as every GNOME or KDE
# session has them, so the window toolkit's accessibility bridge connects
# and handles its messages on the window thread), under a virtual X server.
#
#   tools/desktop_session.sh COMMAND [ARGS...]
#
# The window tests must hold there: they never assume a silent window thread.
set -euo pipefail

if [[ "${PICTRAWL_DESKTOP_SESSION:-}" != started ]]; then
    export PICTRAWL_DESKTOP_SESSION=started
    unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS NO_AT_BRIDGE
    # A runtime folder of the session's own: the accessibility bus puts its
    # socket there, so sessions that run side by side never share one.
    XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/pictrawl-session-XXXXXX")
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
    # -noreset: the server stays as it is when its last client leaves; a
    # reset then would refuse the next test program that connects meanwhile.
    dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$@"
    exit
fi

# The accessibility bus and the registry start now, as at a desktop login,
# so every program of the run finds them already running.
reply=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress)
a11y_bus=${reply//[[:space:]]/}
if [[ -z "$a11y_bus" ]]; then
    echo "desktop_session: no accessibility bus (is at-spi2-core installed?)" >&2
    exit 1
fi
dbus-send --bus="$a11y_bus" --print-reply --dest=org.a11y.atspi.Registry \
    /org/a11y/atspi/accessible/root org.freedesktop.DBus.Peer.Ping >/dev/null
exec "$@"
