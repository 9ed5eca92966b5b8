#!/usr/bin/env bash
# Starts the real program under a virtual X server, switches demo mode on through the Help menu,
# lets it plot, takes a screenshot and ends it with SIGTERM as a logout would. Fails when the
# program crashes, exits with an error, shows no demo plot or does not save its settings.
#   scripts/smoke.sh [path/to/devoruvuz]     screenshot: <build>/smoke.png, or $SMOKE_SCREENSHOT
set -euo pipefail

if [ "${1:-}" = --inside ]; then
    bin=$2
    shot=$3
    log=$4
    "$bin" >"$log" 2>&1 &
    pid=$!

    win=
    for _ in $(seq 150); do
        win=$(xdotool search --onlyvisible --name '^Devoruvuz$' 2>/dev/null | head -n 1) || true
        [ -n "$win" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$win" ]; then
        echo "smoke: the main window did not appear" >&2
        kill -KILL "$pid" 2>/dev/null || true
        exit 1
    fi

    # Help > Demo Mode, by keyboard.
    sleep 1
    xdotool windowfocus --sync "$win"
    xdotool key --window "$win" alt+h
    sleep 0.5
    xdotool key --window "$win" d
    sleep 3
    import -window root "$shot"

    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    exit $status
fi

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=$(realpath "${1:-$top/build/app/devoruvuz}")
shot=${SMOKE_SCREENSHOT:-$(dirname "$(dirname "$bin")")/smoke.png}
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
log=$config/devoruvuz.log

status=0
XDG_CONFIG_HOME=$config xvfb-run -a -s "-screen 0 1024x768x24" \
    "${BASH_SOURCE[0]}" --inside "$bin" "$shot" "$log" || status=$?

fail() {
    echo "smoke: $*" >&2
    echo "--- program output:" >&2
    cat "$log" >&2 || true
    exit 1
}
[ $status -eq 0 ] || fail "the program ended with status $status"
[ -s "$config/devoruvuz/devoruvuz.conf" ] || fail "the settings were not saved on SIGTERM"
grep -qx '\[Debug\] Devoruvuz [0-9.]*' "$log" || fail "the start-up log line is missing"
# The demo label is white on dark red: it is only drawn while demo mode runs.
colours=$(convert "$shot" -format %c histogram:info:-)
grep -qi '#800000' <<<"$colours" || fail "no demo label in the screenshot $shot"
echo "smoke: started, ran demo mode and closed cleanly (screenshot: $shot)"
