#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a build into a scratch DESTDIR and checks the installed tree on its own: every part in
# its folder, the private library reached through RUNPATH and not from the build tree, the
# program started offscreen from there finding its helper and help and converting with
# /AUTOMATE, lumaport-convert converting from there and from a moved copy of the tree, and the
# desktop file, AppStream metainfo and manual pages passing their validators.
#   bash scripts/check_install.sh BUILD_DIR FIXTURES_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
fixtures="$(cd "$2" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
need() { command -v "$1" >/dev/null || { echo "FAIL: $1 is missing (bash scripts/install-deps.sh installs it)" >&2; exit 1; }; }
for tool in desktop-file-validate appstreamcli man readelf ldd; do need "$tool"; done

dest="$tmp/dest"
DESTDIR="$dest" cmake --install "$build" --prefix /usr >"$tmp/install.log"
root="$dest/usr"
libdir=""
for d in "$root"/lib/*/lumaport "$root"/lib/lumaport; do
  [ -d "$d" ] && libdir="${d#"$root"/}" && break
done

# Every part where the freedesktop and Debian conventions put it.
for f in bin/lumaport bin/lumaport-convert libexec/lumaport/lumaport-heifhost \
         share/lumaport/help/index.html share/applications/lumaport.desktop \
         share/metainfo/io.github.lumaport.Lumaport.metainfo.xml \
         share/icons/hicolor/scalable/apps/lumaport.svg \
         share/man/man1/lumaport.1.gz share/man/man1/lumaport-convert.1.gz \
         share/doc/lumaport/copyright; do
  [ -e "$root/$f" ] || fail "$f is not installed"
done
for size in 16 22 24 32 48 64 128 256 512; do
  png="$root/share/icons/hicolor/${size}x${size}/apps/lumaport.png"
  if [ ! -s "$png" ]; then fail "no ${size}x${size} icon"; continue; fi
  # The PNG header's width and height, big-endian at bytes 16 and 20.
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $dims"
done
[ -n "$libdir" ] || fail "no private library folder"
# The helper links the conversion library; the program loads it only when it converts without
# a helper, so that its start does not map libavcodec and its hundred libraries.
host=libexec/lumaport/lumaport-heifhost
so=$(readelf -d "$root/$host" | sed -n 's/.*(NEEDED).*\[\(libheif-convert[^]]*\)\].*/\1/p')
[ -n "$so" ] || fail "the helper does not link the conversion library"
[ -f "$root/$libdir/$so" ] || fail "$so is not in $libdir"
ldd "$root/bin/lumaport" | grep -Eq 'libheif-convert|libavcodec' &&
  fail "lumaport links the conversion library or libavcodec"
[ ! -e "$root/$libdir/libheif-convert.so" ] || fail "a development link is installed"
for exe in bin/lumaport bin/lumaport-convert libexec/lumaport/lumaport-heifhost; do
  runpath=$(readelf -d "$root/$exe" | sed -n 's/.*(RUNPATH).*\[\(.*\)\].*/\1/p')
  case "$runpath" in
    *"$build"*) fail "$exe still looks in the build tree: $runpath" ;;
    '$ORIGIN/'*) ;;
    *) fail "$exe has no RUNPATH relative to itself: '$runpath'" ;;
  esac
done
loaded=$(ldd "$root/$host" | awk '/libheif-convert/ {print $3}')
[ -n "$loaded" ] && [ "$(realpath "$loaded")" = "$(realpath "$root/$libdir/$so")" ] ||
  fail "the installed helper loads the conversion library from '$loaded'"

# The program, offscreen, from the DESTDIR tree: /AUTOMATE converts a folder with the stored
# settings and exits 0; the debug log names the helper and the help it found in the tree.
mkdir -p "$tmp/photos" "$tmp/config"
cp "$fixtures/one.heic" "$fixtures/three.heic" "$tmp/photos/"
# automate_from PREFIX OUT: `PREFIX/bin/lumaport /AUTOMATE` on the photos into OUT, its log in
# OUT.log; fails the check unless it exits 0 having written every JPEG.
automate_from() {
  local prefix="$1" out="$2" code=0
  mkdir -p "$out"
  cat >"$tmp/config/store.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Tarnwick\\lumaport\\Settings]
"output"="$out"
"codec"=dword:00000000
"overwrite"=dword:00000001
"checkupdates"=dword:00000000
REG
  env -u LUMAPORT_HELP_DIR QT_QPA_PLATFORM=offscreen LUMAPORT_HKCU_FILE="$tmp/config/store.reg" \
    LUMAPORT_HKLM_FILE="$tmp/config/machine.reg" XDG_RUNTIME_DIR="$tmp" \
    QT_LOGGING_RULES="lumaport.install.debug=true" \
    timeout 120 "$prefix/bin/lumaport" /AUTOMATE "$tmp/photos" >"$out.log" 2>&1 || code=$?
  [ "$code" -eq 0 ] || { cat "$out.log" >&2; fail "lumaport /AUTOMATE from $prefix exited $code"; }
  for name in one.jpg three-1.jpg three-2.jpg three-3.jpg; do
    [ "$(head -c 2 "$out/$name" 2>/dev/null | od -An -tx1 | tr -d ' ')" = "ffd8" ] ||
      fail "lumaport /AUTOMATE from $prefix did not write $name"
  done
}
automate_from "$root" "$tmp/out"
grep -qx "lumaport.install: helper $root/libexec/lumaport/lumaport-heifhost" "$tmp/out.log" ||
  { cat "$tmp/out.log" >&2; fail "lumaport did not use the installed helper"; }
grep -qx "lumaport.install: help $root/share/lumaport/help/" "$tmp/out.log" ||
  fail "lumaport did not find the installed help"
# A copy without the helper converts in the program's own process, with the conversion library
# it loads from the copy's private folder.
cp -a "$root" "$tmp/nohelper"
rm "$tmp/nohelper/$host"
automate_from "$tmp/nohelper" "$tmp/out-nohelper"
grep -q "reading files without helper processes" "$tmp/out-nohelper.log" ||
  fail "the copy without its helper did not say so"
rm -rf "$tmp/nohelper"

# lumaport-convert from the tree, and from a copy of the tree moved elsewhere.
convert_from() {
  local prefix="$1" out="$2"
  if ! "$prefix/bin/lumaport-convert" "$fixtures/one.heic" "$out" --quality 80 >/dev/null; then
    fail "lumaport-convert from $prefix failed"
  elif [ "$(head -c 2 "$out" | od -An -tx1 | tr -d ' ')" != "ffd8" ]; then
    fail "lumaport-convert from $prefix wrote no JPEG"
  fi
}
convert_from "$root" "$tmp/convert.jpg"
"$root/bin/lumaport-convert" --help >/dev/null 2>&1 || fail "lumaport-convert --help failed"
mv "$root" "$tmp/moved"
convert_from "$tmp/moved" "$tmp/moved.jpg"
mv "$tmp/moved" "$root"

# The desktop file, the metainfo and the manual pages as their validators see them.
desktop-file-validate "$root/share/applications/lumaport.desktop" ||
  fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic \
  "$root/share/metainfo/io.github.lumaport.Lumaport.metainfo.xml" >"$tmp/appstream.log" 2>&1 ||
  { cat "$tmp/appstream.log" >&2; fail "appstreamcli validate"; }
# The file managers' menus and the watched-folder unit.
menu="$root/share/kio/servicemenus/lumaport-convert.desktop"
desktop-file-validate "$menu" || fail "desktop-file-validate the Dolphin service menu"
for format in JPEG PNG; do
  grep -qx "Name=Convert to $format" "$menu" || fail "the Dolphin menu has no Convert to $format"
done
for action in lumaport-to-jpg lumaport-to-png lumaport-with-settings; do
  f="$root/share/nemo/actions/$action.nemo_action"
  [ -f "$f" ] && grep -q '^Exec=lumaport' "$f" && grep -q '^Selection=NotNone' "$f" ||
    fail "the Nemo action $action is missing or has no command"
done
python3 -m py_compile "$root/share/nautilus-python/extensions/lumaport.py" 2>/dev/null &&
  rm -rf "$root/share/nautilus-python/extensions/__pycache__" ||
  fail "the Nautilus extension is missing or not Python"
unit="$root/lib/systemd/user/lumaport-watch@.service"
if [ ! -f "$unit" ]; then
  fail "the lumaport-watch@.service user unit is not installed"
else
  grep -Eq '^ExecStart=/[^ ]*/lumaport-convert --watch .*%f$' "$unit" ||
    fail "the watch unit does not start lumaport-convert --watch on its folder"
  # As systemd reads it, with the program it names taken from this tree.
  if command -v systemd-analyze >/dev/null; then
    sed "s|^ExecStart=[^ ]*|ExecStart=$root/bin/lumaport-convert|" "$unit" \
      >"$tmp/lumaport-watch@home-ann-Pictures.service"
    # A complaint is only a warning to systemd (exit 0): any output fails the check.
    if ! XDG_RUNTIME_DIR="$tmp" systemd-analyze verify --man=no --user \
      "$tmp/lumaport-watch@home-ann-Pictures.service" >"$tmp/unit.log" 2>&1 || [ -s "$tmp/unit.log" ]; then
      cat "$tmp/unit.log" >&2
      fail "systemd-analyze verify the watch unit"
    fi
  fi
fi

for page in lumaport lumaport-convert; do
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$root/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man -l $page.1: $warnings"
  MANWIDTH=80 man -l "$root/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^NAME" ||
    fail "man -l $page.1 shows nothing"
done

if [ "$failures" -gt 0 ]; then
  echo "install check: $failures failure(s)" >&2
  exit 1
fi
echo "install check: the tree installed into a DESTDIR works on its own"
