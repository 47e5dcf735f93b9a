#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tree is formatted as its .clang-format says: a change that is not fails here.
set -euo pipefail
cd "$1"
find src tests bench tools \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run --Werror
echo "format: 1 passed, 0 failed"
