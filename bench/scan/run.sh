#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Folder scan and list at scale: makes a folder of 10,000 small HEIC files (copies of a test
# fixture), then measures the scan and the list with the real windows, offscreen.
#   bench/scan/run.sh [BUILD_DIR] [COUNT]
set -eu
build=${1:-build/dev}
count=${2:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target scan_bench lumaport_fixtures >/dev/null
fixture="$build/fixtures/one.heic"
[ -f "$fixture" ] || fixture=$(find "$build" -name one.heic -path '*fixtures*' | head -n 1)
export QT_QPA_PLATFORM=offscreen
"$build/bin/scan_bench" make "$work/photos" "$count" "$fixture"
export LUMAPORT_HKCU_FILE="$work/HKEY_CURRENT_USER.reg"
export LUMAPORT_HKLM_FILE="$work/HKEY_LOCAL_MACHINE.reg"
printf '%s\n' 'Windows Registry Editor Version 5.00' '' \
    '[HKEY_CURRENT_USER\Software\Tarnwick\lumaport\Settings]' '"checkupdates"=dword:00000000' \
    > "$LUMAPORT_HKCU_FILE"
bin="$build/bin/scan_bench"
echo "== folder scan of $count files (command line), then the list painted"
/usr/bin/time -f 'wall %e s  peak RSS %M KiB (/usr/bin/time)' "$bin" scan "$work/photos"
echo "== $count files named on the command line"
"$bin" args "$work/photos"
echo "== $((count / 2)) files named on the command line"
"$bin" args "$work/photos" "$((count / 2))"
echo "== adding files one at a time"
"$bin" onebyone "$work/photos" "$((count / 2))"
"$bin" onebyone "$work/photos" "$count"
