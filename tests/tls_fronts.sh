#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# HTTPS for the Windows tests under Wine, where Schannel can be a client but not a server: socat
# on the host ends TLS with the tests' certificates and hands the plain requests to the fake
# GitHub's port in the test. One front per certificate, as TLS_FRONTS in the tests names them.
# Usage: tls_fronts.sh start STATE-FOLDER "TRUSTED-FRONT:BACK,UNTRUSTED-FRONT:BACK"
#        tls_fronts.sh stop STATE-FOLDER
set -euo pipefail
support=$(dirname "$0")/support
state=$2
stop() {
    [ -f "$state/pids" ] && kill $(cat "$state/pids") 2>/dev/null || true
    rm -f "$state/pids"
}
case "$1" in
stop) stop ;;
start)
    stop
    mkdir -p "$state"
    IFS=, read -r trusted untrusted <<<"$3"
    for front in "trusted:$trusted" "untrusted:$untrusted"; do
        IFS=: read -r name listen back <<<"$front"
        setsid socat "OPENSSL-LISTEN:$listen,bind=127.0.0.1,reuseaddr,fork,verify=0,cert=$support/$name.crt,key=$support/$name.key" \
            "TCP:127.0.0.1:$back" </dev/null >/dev/null 2>&1 &
        echo $! >>"$state/pids"
    done
    for port in ${trusted%%:*} ${untrusted%%:*}; do
        for _ in $(seq 50); do
            (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue 2
            sleep 0.1
        done
        echo "The TLS front on port $port did not start." >&2
        exit 1
    done
    echo "TLS fronts ready: $3"
    ;;
esac
