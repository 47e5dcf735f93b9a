#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What bash offers after each typed line: commands, options, installed versions, and for a
# project the folders and project.godot files below what is typed.
set -euo pipefail
source "$1/packaging/orlund.bash-completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p game/sub lib
touch game/project.godot game/notes.txt lidar.txt
# Stands in for the installed program: the versions it lists.
orlund() { printf '4.5.1-stable\n4.4-stable\n'; }

passed=0 failed=0
# The line typed so far (its last word is completed) | what bash must offer, sorted
cases=(
    "orlund l|lib/ list"
    "orlund o|open"
    "orlund s|shim sync"
    "orlund w|which"
    "orlund which g|game/"
    "orlund which game/|game/project.godot game/sub/"
    "orlund shim l|lib/"
    "orlund env --mono 4.5|4.5.1-stable"
    "orlund use 4.4|4.4-stable"
    "orlund env -|--dir --help --mono"
    "orlund g|game/"
    "orlund game/|game/project.godot game/sub/"
    "orlund open game/|game/project.godot game/sub/"
    "orlund open -|--dir --help"
    "orlund open --dir l|lib/"
    "orlund path 4.5|4.5.1-stable"
    "orlund run --mono 4.4|4.4-stable"
    "orlund templates --r|--remove"
    "orlund run 4.4 -- |"
    "orlund pr|projects prune"
    "orlund up|upgrade"
    "orlund upgrade --mono 4.5|4.5.1-stable"
    "orlund prune -|--dir --dry-run --help --mono --unused-for"
    "orlund prune --unused-for |"
    "orlund list --l|--long"
    "orlund projects |add remove scan"
    "orlund a|addons"
    "orlund addons |add install remove search update"
    "orlund addons install -|--force --frozen --help --path"
    "orlund addons add x --source |assetlib local remote symlink zip"
    "orlund addons add -|--checkout --help --name --path --source --subfolder"
    "orlund sync -|--cache --force --frozen --help --mirror --path"
    "orlund projects add game/|game/project.godot game/sub/"
    "orlund projects scan g|game/"
    "orlund new Game --renderer m|mobile"
    "orlund new Game --version 4.5|4.5.1-stable"
    "orlund new Game --o|--open"
    "orlund m|mirror"
    "orlund mirror l|lib/"
    "orlund mirror lib 4.5 --platform |all linux windows"
    "orlund mirror lib 4.5 --t|--templates"
    "orlund cache |clear"
    "orlund cache --c|--cache"
    "orlund install 4.5 --cache l|lib/"
    "orlund install 4.5 --m|--mirror --mono"
)
for case in "${cases[@]}"; do
    line=${case%%|*} expected=${case#*|}
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    set +e; _orlund; set -e
    # compopt's trailing slash is bash's to add on a terminal; here folders are told by test.
    offered=()
    for reply in "${COMPREPLY[@]}"; do
        [ -d "$reply" ] && reply=${reply%/}/
        offered+=("$reply")
    done
    actual=$(printf '%s\n' "${offered[@]}" | sed '/^$/d' | sort | xargs)
    if [ "$actual" = "$expected" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "'$line': expected '$expected', got '$actual'"
    fi
done
echo "completion: $passed passed, $failed failed"
((failed == 0))
