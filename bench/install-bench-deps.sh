#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the other converters the conversion benchmark compares against: libvips's command
# line tool and ImageMagick (Debian packages). heif-dec/heif-enc come with libheif-examples
# (scripts/install-deps.sh).
#
# The project builds on libheif 1.19 from bookworm-backports, which replaces the system's
# libheif, and with it the heif-convert, vips and ImageMagick that read HEIF. To compare also
# against the converters as Debian 12 ships them, bookworm's own libheif and heif-convert are
# unpacked (not installed) into build/bench-deb12; the benchmark runs them from there.
#   bench/install-bench-deps.sh
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
need=()
for p in libvips-tools imagemagick time openbox; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
export DEBIAN_FRONTEND=noninteractive
if [ ${#need[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

deb12="$here/build/bench-deb12"
if [ ! -x "$deb12/root/usr/bin/heif-convert" ]; then
  # bookworm's own version: the newest that is not from backports
  version=$(apt-cache madison libheif1 | awk -F'|' '$2 !~ /bpo/ {gsub(/ /, "", $2); print $2}' |
    sort -V | tail -n 1)
  [ -n "$version" ] || { echo "install-bench-deps: no bookworm libheif1 in the package lists" >&2; exit 1; }
  mkdir -p "$deb12/debs" "$deb12/root" "$deb12/no-plugins"
  (cd "$deb12/debs" && apt-get download -qq "libheif1=$version" "libheif-examples=$version" 2>/dev/null)
  for d in "$deb12"/debs/*.deb; do dpkg-deb -x "$d" "$deb12/root"; done
  echo "$version" >"$deb12/version"
fi
