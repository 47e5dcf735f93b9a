#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Orlund installs like a desktop program: its menu entry and its software-centre metadata
# validate, an install into a scratch root puts every file where desktops look for it, the Debian
# package declares what the program needs at run time and lintian accepts it, and the installed
# program finds its private library and its window, wherever the library folder is.
set -euo pipefail
source_dir=$1
build_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

expected=(
    usr/bin/orlund
    usr/lib/orlund/libbackend.so
    usr/lib/orlund/orlund-window.so
    usr/share/applications/orlund.desktop
    usr/share/mime/packages/orlund.xml
    usr/share/icons/hicolor/scalable/apps/orlund.svg
    usr/share/icons/hicolor/256x256/apps/orlund.png
    usr/share/metainfo/io.github.orlund.Orlund.metainfo.xml
    usr/share/man/man1/orlund.1.gz
    usr/share/bash-completion/completions/orlund
    usr/share/doc/orlund/copyright
    usr/share/doc/orlund/changelog.Debian.gz
)

check_root() {
    local root=$1
    for file in "${expected[@]}"; do
        [ -f "$root/$file" ] || { echo "FAIL: $file is missing from $root"; exit 1; }
    done
    if ldd "$root/usr/bin/orlund" "$root/usr/lib/orlund/orlund-window.so" | grep 'not found'; then
        echo "FAIL: the installed program misses a library"
        exit 1
    fi
    # A command needs no display: the program itself links no GUI library.
    if ldd "$root/usr/bin/orlund" | grep -E 'libQt6(Gui|Widgets)'; then
        echo "FAIL: the program links Qt's GUI itself"
        exit 1
    fi
    desktop-file-validate "$root/usr/share/applications/orlund.desktop"
    # A file manager's double-click: project.godot is a Godot project, which the entry opens.
    mkdir -p "$root/mime-check/packages"
    cp "$root/usr/share/mime/packages/orlund.xml" "$root/mime-check/packages/"
    update-mime-database "$root/mime-check"
    grep -q '^60:application/x-godot-project:project.godot$' "$root/mime-check/globs2" ||
        { echo "FAIL: project.godot is not a Godot project to the desktop"; exit 1; }
    rm -rf "$root/mime-check"
    grep -q '^MimeType=application/x-godot-project;$' "$root/usr/share/applications/orlund.desktop" ||
        { echo "FAIL: the menu entry does not open Godot projects"; exit 1; }
    appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.orlund.Orlund.metainfo.xml"
}

desktop-file-validate "$source_dir/packaging/orlund.desktop"
bash -n "$source_dir/packaging/orlund.bash-completion"

DESTDIR="$scratch/install" cmake --install "$build_dir" --prefix /usr >/dev/null
check_root "$scratch/install"

(cd "$scratch" && cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/orlund_*_*.deb)
depends=$(dpkg-deb --field "$deb" Depends)
for needed in libqt6widgets6 libqt6network6 qt6-qpa-plugins curl unzip fonts-jetbrains-mono \
    libqt6svg6 qt6-image-formats-plugins; do
    grep -q "$needed" <<<"$depends" || { echo "FAIL: the package does not depend on $needed"; exit 1; }
done
lintian --fail-on error,warning "$deb"
dpkg-deb -x "$deb" "$scratch/root"
check_root "$scratch/root"

# Installed as a distribution installs it, with the prefix /usr: the library folder is then the
# system's own (lib/x86_64-linux-gnu on Debian, lib64 elsewhere), and the window opens from the
# staging root all the same. A build of its own, since the folders are fixed when it is set up.
launcher=$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
cmake -S "$source_dir" -B "$scratch/system-build" -G Ninja -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher"} >/dev/null
cmake --build "$scratch/system-build" >/dev/null
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$scratch/system-build/CMakeCache.txt")
DESTDIR="$scratch/system" cmake --install "$scratch/system-build" >/dev/null
[ -f "$scratch/system/usr/$libdir/orlund/orlund-window.so" ] ||
    { echo "FAIL: the window's module is not in usr/$libdir/orlund"; exit 1; }
# The window opens once it listens for later starts, on a socket in its data folder. Offline: a
# proxy on a closed local port keeps every connection it tries on this machine.
home=$scratch/home
mkdir -p "$home"
HOME=$home QT_QPA_PLATFORM=offscreen https_proxy=http://127.0.0.1:9 http_proxy=http://127.0.0.1:9 \
    all_proxy=http://127.0.0.1:9 no_proxy= NO_PROXY= HTTPS_PROXY= ALL_PROXY= \
    "$scratch/system/usr/bin/orlund" >"$scratch/window.log" 2>&1 &
window=$!
for ((tries = 0; ; tries++)); do
    [ -S "$home/.orlund_data/window.socket" ] && break
    if ! kill -0 "$window" 2>/dev/null || ((tries == 1500)); then
        cat "$scratch/window.log"
        echo "FAIL: installed with the prefix /usr (libraries in $libdir), the window does not open"
        exit 1
    fi
    sleep 0.2
done
kill "$window"
wait "$window" || true

echo "packaging: 2 passed, 0 failed"
