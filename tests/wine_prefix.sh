#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A fresh Wine prefix for the tests, laid out as Windows 10 is for what Orlund needs: curl.exe and
# tar.exe in System32, and a system proxy on a closed local port, so that the real program, which
# asks the system, keeps every connection it tries on this machine. Loopback never goes through
# it. The tests' own certificate authority is among the trusted roots, as an administrator adds
# one: Qt hands Schannel its list of authorities through PFXImportCertStore, which Wine cannot
# do for certificates without a key, so without this no list of Qt's would reach Wine's checks.
# Qt still trusts only the authorities in its list.
# Usage: wine_prefix.sh FOLDER-WITH-curl.exe-AND-tar.exe AUTHORITY.crt
set -euo pipefail
tools=$1
authority=$2
rm -rf "$WINEPREFIX"
wineboot --init >/dev/null 2>&1
wineserver --wait
system32=$WINEPREFIX/drive_c/windows/system32
cp "$tools/curl.exe" "$tools/tar.exe" "$system32/"
# The system proxy as Windows keeps it: WinHTTP, which Qt asks, reads only the connection
# settings' blob (version 0x46, a counter, the flags, 2 for "a proxy", then the proxy's and the
# bypass list's lengths and texts, then an empty script address). Loopback never goes through a
# proxy; "localhost", where the tests' HTTPS servers are, is bypassed too.
settings='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
proxy=127.0.0.1:9
bypass=localhost
text() { printf '%02x000000' ${#1}; printf %s "$1" | od -An -v -tx1 | tr -d ' \n'; }
wine reg add "$settings" /v ProxyEnable /t REG_DWORD /d 1 /f >/dev/null
wine reg add "$settings" /v ProxyServer /t REG_SZ /d "$proxy" /f >/dev/null
wine reg add "$settings" /v ProxyOverride /t REG_SZ /d "$bypass" /f >/dev/null
blob=460000000000000002000000$(text "$proxy")$(text "$bypass")00000000$(printf '0%.0s' {1..64})
wine reg add "$settings\\Connections" /v DefaultConnectionSettings /t REG_BINARY /d "$blob" /f >/dev/null
# Xvfb has no window manager. Wine waits up to two seconds for one to confirm each hidden window,
# unless it manages no window itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null
# The store's entry: the certificate's SHA-1 names it; its blob is one property, the certificate
# itself (CERT_CERT_PROP_ID, 32), as a little-endian id, 1 and length before the DER bytes.
der=$(openssl x509 -in "$authority" -outform DER | od -An -v -tx1 | tr -d ' \n')
thumbprint=$(openssl x509 -in "$authority" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')
length=$(printf '%08x' $((${#der} / 2)))
entry=2000000001000000${length:6:2}${length:4:2}${length:2:2}${length:0:2}$der
wine reg add "HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$thumbprint" \
    /v Blob /t REG_BINARY /d "$entry" /f >/dev/null
wineserver --wait
echo "Wine prefix ready in $WINEPREFIX"
