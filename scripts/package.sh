#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package the way a distribution builds it (installed under /usr, no update
# check at start, Debian's hardening flags, stripped) and installs it with apt.
#   bash scripts/package.sh               build build/package/lumaport_<version>_<arch>.deb and install it
#   bash scripts/package.sh --no-install  build it only
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
install=1
[ "${1:-}" = "--no-install" ] && install=0
bash "$here/scripts/install-deps.sh"

build="$here/build/package"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags="$(dpkg-buildflags --get CPPFLAGS)"
export CFLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
# Only what the package holds is built: the install does not ask for everything first.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DLUMAPORT_UPDATE_CHECK=OFF -DBUILD_TESTING=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target lumaport lumaport-convert lumaport-heifhost \
  lumaport_help lumaport_packaging
rm -f "$build"/lumaport_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/lumaport_*.deb)
echo "package: $deb"
depends=$(dpkg-deb --field "$deb" Depends)
echo "$depends"
# One entry per library, and libheif from 1.19 (dpkg-shlibdeps takes it from libheif's symbols).
dups=$(echo "$depends" | tr ',' '\n' | sed -E 's/^ *//; s/[ (].*//' | sort | uniq -d)
if [ -n "$dups" ]; then
  echo "package.sh: Depends names a library more than once: $dups" >&2
  exit 1
fi
if ! echo "$depends" | grep -Eq 'libheif1 \(>= 1\.(19|[2-9][0-9])'; then
  echo "package.sh: Depends does not ask for libheif1 from 1.19" >&2
  exit 1
fi

if [ "$install" -eq 1 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$deb"
  echo "installed: lumaport and lumaport-convert in /usr/bin; remove with: apt remove lumaport"
fi
