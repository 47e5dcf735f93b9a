#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Closing the window as the window manager does ends the program, every time, while both cores
# are busy with other work: during a list update that waits 2 s for GitHub and during the removal
# of a mono version of 30,000 files, which goes on to its end. A program that never ends is the
# fault; one that ends late is a busy machine, so each gets long (60 s, and 120 s for the
# removal, of which a busy machine took more than 20 s).
# Usage: close_under_load.sh BUILD_DIR, under an X server (xvfb-run).
set -euo pipefail
build=$1
# The real window on the X server, whatever platform the caller chose for its own programs.
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
tries=5
loads=()
for _ in 1 2; do
    yes >/dev/null &
    loads+=($!)
done
work=$(mktemp -d)
trap 'kill "${loads[@]}" 2>/dev/null; rm -rf "$work"' EXIT

passed=0
failed=0
# close MODE SECONDS: one try; the window is closed as soon as the helper says its action runs.
close() {
    local mode=$1 limit=$2 output="$work/output" pid window ended=
    HOME="$work" "$build/tests/window_helper" "$mode" >"$output" 2>"$work/errors" &
    pid=$!
    for _ in $(seq 600); do
        window=$(awk '/^busy/ { print $2 }' "$output")
        [ -n "$window" ] && break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "FAIL: $mode: the window never got busy"
        kill "$pid" 2>/dev/null
        failed=$((failed + 1))
        return
    fi
    [ "$mode" = list ] && sleep 0.5 # well inside the 2 s wait for GitHub
    "$build/tests/wm_close" "$window"
    for _ in $(seq $((limit * 10))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            ended=yes
            break
        fi
        sleep 0.1
    done
    if [ -z "$ended" ]; then
        echo "FAIL: $mode: still running ${limit} s after the close"
        kill -9 "$pid"
        wait "$pid" 2>/dev/null || true
        failed=$((failed + 1))
    elif wait "$pid"; then
        passed=$((passed + 1))
    else
        echo "FAIL: $mode: ended with status $?"
        failed=$((failed + 1))
    fi
}

for _ in $(seq $tries); do
    close list 60
    close remove 120
done
echo "close under load: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
