#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/build.sh"
cd "$here"
# The shape of the code: includes point one way with no cycle, one formatting style, and the
# licence line in every source file.
python3 scripts/check_includes.py
python3 scripts/spdx_headers.py --check
bash scripts/check_format.sh
ctest --preset "${LUMAPORT_PRESET:-release}" -j 2 "$@"
# A short fuzzing run of the reader and the conversion library (clang, ASan, UBSan).
bash "$here/scripts/fuzz.sh" "${LUMAPORT_FUZZ_SECONDS:-30}"
