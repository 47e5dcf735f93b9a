#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A small file system (tmpfs) for the Windows tests under Wine to fill up, which they cannot
# mount themselves, as a drive of its own in the Wine prefix: Windows asks a drive for its free
# space. Mounting needs root; without it the tests that need it are skipped.
# Usage: small_disk.sh mount FOLDER BYTES DRIVE-LETTER | small_disk.sh unmount FOLDER
set -uo pipefail
folder=$2
case "$1" in
mount)
    mkdir -p "$folder"
    if mountpoint -q "$folder" || mount -t tmpfs -o "size=$3" tmpfs "$folder" 2>/dev/null; then
        ln -sfn "$folder" "$WINEPREFIX/dosdevices/$4:"
    else
        echo "No small disk in $folder: mounting needs root."
    fi
    ;;
unmount)
    mountpoint -q "$folder" && umount "$folder"
    rmdir "$folder" 2>/dev/null
    ;;
esac
exit 0
