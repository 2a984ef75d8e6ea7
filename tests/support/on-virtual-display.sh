#!/usr/bin/env bash
# Runs a test program on a virtual X display of its own: Xvfb, whose OpenGL
# is Mesa's software renderer (it decodes every block-compressed format).
# Where Xvfb is missing or cannot start, the program runs on the offscreen
# platform without OpenGL, and its OpenGL tests skip, saying why. Stopped
# (by a test timeout), it stops the program and the display with it.
set -u
xvfb=""
program=""
stop() {
    [ -n "$program" ] && kill "$program" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
}
trap 'stop; exit 143' TERM INT HUP

display=""
if command -v Xvfb >/dev/null 2>&1; then
    fdfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 200); do
        [ -s "$fdfile" ] && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.05
    done
    display=$(head -n 1 "$fdfile" 2>/dev/null)
    rm -f "$fdfile"
    [ -z "$display" ] && echo "on-virtual-display.sh: Xvfb did not start; running without a display" >&2
else
    echo "on-virtual-display.sh: Xvfb is not installed; running without a display" >&2
fi

if [ -n "$display" ]; then
    DISPLAY=":$display" QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 "$@" &
else
    env -u DISPLAY QT_QPA_PLATFORM=offscreen QT_QPA_OFFSCREEN_NO_GLX=1 "$@" &
fi
program=$!
wait "$program"
status=$?
program=""
stop
exit "$status"
