#!/bin/sh
# Remakes the screenshots of README and the help under Xvfb with a window manager: light palette,
# dark palette, scale 2, and an 11 pt desktop font. The photos are shared at a longest side of
# 2048 px without their location, so the main window shows the line that says so.
#   docs/screenshots/make.sh [BUILD_DIR] [PHOTO ...]
set -eu
build=${1:-build/release}
shift || true
out=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LUMAPORT_HKCU_FILE="$work/HKEY_CURRENT_USER.reg" LUMAPORT_HKLM_FILE="$work/HKEY_LOCAL_MACHINE.reg"
printf '%s\n' 'Windows Registry Editor Version 5.00' '' \
    '[HKEY_CURRENT_USER\Software\Tarnwick\lumaport\Settings]' '"checkupdates"=dword:00000000' \
    '"resizemode"=dword:00000001' '"metadatamode"=dword:00000001' \
    > "$LUMAPORT_HKCU_FILE"
# On an X server of its own with a window manager (openbox, from bench/install-bench-deps.sh),
# which places and sizes the windows as a desktop does.
on_desktop() {
  screen="$1"; shift
  xvfb-run -a -s "-screen 0 $screen" sh -c \
    'if command -v openbox >/dev/null; then openbox & sleep 1; fi; exec "$@"' sh "$@"
}
shots() { on_desktop 1600x1200x24 "$build/bin/scan_bench" shots "$out" "$@"; }
shots light "$@"
SHOT_PALETTE=dark shots dark "$@"
SHOT_FONT_POINTS=11 shots font11 "$@"
QT_SCALE_FACTOR=2 on_desktop 2600x2000x24 "$build/bin/scan_bench" shots "$out" scale2 "$@"
