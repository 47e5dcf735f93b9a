#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one Windows test program under Wine, in the build's own Wine prefix. Qt Test sends its log
# to the debugger when the program has no console, as under a pipe; so it writes the log to a
# file, printed here once the program ends.
set -u
program=$1
shift
log=$(mktemp)
case "$(basename "$program")" in
test_*.exe) set -- "$@" -o "Z:${log//\//\\},txt" ;;
esac
wine "$program" "$@"
status=$?
cat "$log"
rm -f "$log"
exit "$status"
