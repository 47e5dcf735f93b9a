#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The portable zip holds what the program needs and nothing else: unpacked into a folder of its
# own, with no Qt or compiler runtime on Wine's search path, each program answers, and the window
# opens on the X server. Usage: portable_zip.sh BUILD-FOLDER (under Xvfb, in the tests' prefix)
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM

(cd "$build" && cpack -G ZIP -B "$scratch/package" >/dev/null)
zip=$(echo "$scratch"/package/orlund-*-windows-x86_64.zip)
size=$(stat -c %s "$zip")
echo "zip: $(basename "$zip"), $((size / 1000000)) MB"
((size < 40000000)) || { echo "The zip is too big: $size bytes" >&2; exit 1; }

unzip -q "$zip" -d "$scratch/unpacked"
folder=$(echo "$scratch"/unpacked/orlund-*)
held=$(cd "$folder" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
diff <(printf '%s\n' "$held") <(cat <<'LIST' | LC_ALL=C sort
Qt6Core.dll
Qt6Gui.dll
Qt6Network.dll
Qt6Widgets.dll
libgcc_s_seh-1.dll
libstdc++-6.dll
libwinpthread-1.dll
licences/GCC runtime.txt
licences/Orlund.txt
licences/Qt.txt
licences/mingw-w64 runtime.txt
orlund.com
orlund.exe
platforms/qwindows.dll
tls/qschannelbackend.dll
LIST
)

cd "$folder"
home=$scratch/home
mkdir -p "$home"
export USERPROFILE="Z:${home//\//\\}"
version_line=$(sed -n 's/^project(orlund VERSION \([0-9.]*\).*/orlund \1/p' "$(dirname "$0")/../CMakeLists.txt")

# Each program answers through a pipe and into a file: the handle it was given is kept.
for program in orlund.com orlund.exe; do
    [ "$(wine "$program" --version | tr -d '\r')" = "$version_line" ]
    wine "$program" --version >"$scratch/answer"
    [ "$(tr -d '\r' <"$scratch/answer")" = "$version_line" ]
done
echo "orlund.com and orlund.exe answer --version through a pipe and into a file"

# A command loads Qt Core and Network from the folder, and ends with its status.
mkdir -p "$scratch/games"
status=0
wine orlund.com path 4.5 --dir "Z:${scratch//\//\\}\\games" 2>"$scratch/errors" || status=$?
[ "$status" = 1 ] || { echo "orlund path answered $status" >&2; exit 1; }
grep -q "4.5" "$scratch/errors"
echo "orlund.com path 4.5 with nothing installed: status 1"

# The window, with the platform plugin from the folder.
wine orlund.exe &
for _ in $(seq 60); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Orlund"'; then
        echo "orlund.exe shows its window"
        exit 0
    fi
    sleep 0.5
done
echo "orlund.exe showed no window within 30 s" >&2
exit 1
