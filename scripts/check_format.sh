#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a C++ file of the project differs from what clang-format makes of it (.clang-format).
#   bash scripts/check_format.sh          lists the files that drift
#   bash scripts/check_format.sh --fix    formats them in place
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t files < <(git ls-files -- '*.h' '*.cpp' ':!:tests/fixtures/*.h')
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
drift=()
for f in "${files[@]}"; do
    clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || drift+=("$f")
done
if [ ${#drift[@]} -gt 0 ]; then
    echo "format: these files differ from .clang-format (bash scripts/check_format.sh --fix):"
    printf '  %s\n' "${drift[@]}"
    exit 1
fi
echo "format: ${#files[@]} files as .clang-format asks"
