#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Lumaport needs that are missing on this machine.
# libheif comes from bookworm-backports (1.19): bookworm's own 1.15 refuses current iPhone
# photos and cannot open some valid files. The backports suite is added on the same mirror the
# machine already uses; no host name is written here.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "install-deps: run as root or install sudo" >&2; exit 1
  fi
fi

BASE_PKGS=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
  qt6-tools-dev qt6-l10n-tools
  libjpeg62-turbo-dev liblcms2-dev zlib1g-dev
  libyuv-dev libdeflate-dev libisal-dev libavcodec-dev libwebp-dev webp
  xvfb xauth openssl
  clang libclang-rt-14-dev clang-format
  desktop-file-utils appstream lintian man-db dpkg-dev file
)
HEIF_PKGS=(
  libheif-dev libheif1 libheif-plugin-libde265 libheif-plugin-ffmpegdec libheif-plugin-dav1d
  libheif-plugin-aomdec libheif-plugin-x265 libheif-plugin-aomenc libheif-examples
)

missing=()
for p in "${BASE_PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

heif_ok=1
ver=$(dpkg-query -W -f='${Version}' libheif-dev 2>/dev/null || true)
if [ -z "$ver" ] || dpkg --compare-versions "$ver" lt 1.19; then heif_ok=0; fi
for p in "${HEIF_PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || heif_ok=0
done

if [ ${#missing[@]} -eq 0 ] && [ $heif_ok -eq 1 ]; then
  exit 0
fi

# Enable bookworm-backports on the configured Debian mirror.
if [ $heif_ok -eq 0 ] && ! grep -rqs "bookworm-backports" /etc/apt/sources.list /etc/apt/sources.list.d/; then
  mirror=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    mirror=$(awk '/^URIs:/ {u=$2} /^Suites:/ && / bookworm( |$)|^Suites: bookworm$/ {print u; exit}' \
      /etc/apt/sources.list.d/debian.sources)
    [ -n "$mirror" ] || mirror=$(awk '/^URIs:/ && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
  fi
  if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
    mirror=$(awk '$1=="deb" && $3=="bookworm" {print $2; exit}' /etc/apt/sources.list)
  fi
  if [ -z "$mirror" ]; then
    echo "install-deps: cannot find the Debian mirror in the apt sources" >&2; exit 1
  fi
  echo "deb $mirror bookworm-backports main" | $SUDO tee /etc/apt/sources.list.d/lumaport-backports.list >/dev/null
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ $heif_ok -eq 0 ]; then
  $SUDO apt-get install -y -qq --no-install-recommends -t bookworm-backports "${HEIF_PKGS[@]}"
fi
