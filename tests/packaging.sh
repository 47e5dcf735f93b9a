#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Orlund installs like a desktop program: its menu entry validates, an install into a scratch root
# puts every file where desktops look for it, the Debian package declares what the program needs
# at run time, and the installed program finds its private library.
set -euo pipefail
source_dir=$1
build_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

expected=(
    usr/bin/orlund
    usr/lib/orlund/libbackend.so
    usr/share/applications/orlund.desktop
    usr/share/icons/hicolor/scalable/apps/orlund.svg
    usr/share/icons/hicolor/256x256/apps/orlund.png
)

check_root() {
    local root=$1
    for file in "${expected[@]}"; do
        [ -f "$root/$file" ] || { echo "FAIL: $file is missing from $root"; exit 1; }
    done
    if ldd "$root/usr/bin/orlund" | grep 'not found'; then
        echo "FAIL: the installed program misses a library"
        exit 1
    fi
    desktop-file-validate "$root/usr/share/applications/orlund.desktop"
}

desktop-file-validate "$source_dir/packaging/orlund.desktop"

DESTDIR="$scratch/install" cmake --install "$build_dir" --prefix /usr >/dev/null
check_root "$scratch/install"

(cd "$scratch" && cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/orlund_*_*.deb)
depends=$(dpkg-deb --field "$deb" Depends)
for needed in libqt6widgets6 libqt6network6 qt6-qpa-plugins curl unzip fonts-jetbrains-mono; do
    grep -q "$needed" <<<"$depends" || { echo "FAIL: the package does not depend on $needed"; exit 1; }
done
dpkg-deb -x "$deb" "$scratch/root"
check_root "$scratch/root"

echo "packaging: 1 passed, 0 failed"
