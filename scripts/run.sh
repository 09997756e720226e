#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds and starts Lumaport; arguments go to the program
# (files, folders, /AUTOMATE).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/build.sh"
exec "$here/build/${LUMAPORT_PRESET:-release}/bin/lumaport" "$@"
