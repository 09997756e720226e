#!/usr/bin/env bash
# Installs the other converters the conversion benchmark compares against: libvips's command
# line tool and ImageMagick (Debian packages). heif-dec/heif-enc come with libheif-examples
# (scripts/install-deps.sh).
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
need=()
for p in libvips-tools imagemagick time; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
[ ${#need[@]} -eq 0 ] && exit 0
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
