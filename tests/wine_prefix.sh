#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A fresh Wine prefix for the tests, laid out as Windows 10 is for what Orlund needs: curl.exe and
# tar.exe in System32, and a system proxy on a closed local port, so that the real program, which
# asks the system, keeps every connection it tries on this machine. Loopback never goes through
# it. Usage: wine_prefix.sh FOLDER-WITH-curl.exe-AND-tar.exe
set -euo pipefail
tools=$1
rm -rf "$WINEPREFIX"
wineboot --init >/dev/null 2>&1
wineserver --wait
system32=$WINEPREFIX/drive_c/windows/system32
cp "$tools/curl.exe" "$tools/tar.exe" "$system32/"
settings='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
wine reg add "$settings" /v ProxyEnable /t REG_DWORD /d 1 /f >/dev/null
wine reg add "$settings" /v ProxyServer /t REG_SZ /d 127.0.0.1:9 /f >/dev/null
# Xvfb has no window manager. Wine waits up to two seconds for one to confirm each hidden window,
# unless it manages no window itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null
wineserver --wait
echo "Wine prefix ready in $WINEPREFIX"
