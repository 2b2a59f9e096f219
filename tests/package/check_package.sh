#!/usr/bin/env bash
# Makes the Debian package from a finished build, unpacks it into a scratch root and checks what
# a user gets: the program runs from there, its dependencies are runtime packages, and the desktop
# entry, icons and manual page are in place.
# Usage: check_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log" >&2
  exit 1
}
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one .deb, found: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
root=$scratch/root
dpkg-deb -x "$deb" "$root"

# Dependencies: the libraries the program links, never their development packages.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
for needed in libgtk-3-0 libwebkit2gtk-4.1-0 libbrotli1 libstdc++6 libc6; do
  grep -qxF "$needed" <<<"$names" || fail "Depends lacks $needed: $depends"
done
grep -q -- '-dev$' <<<"$names" && fail "Depends names a development package: $depends"
[ "$(dpkg-deb -f "$deb" Package)" = velumen-lite ] || fail "package name"

# The program itself, run from the unpacked tree.
version=$("$root/usr/bin/velumen-lite" --version) || fail "--version failed"
[ "$version" = "velumen lite $(dpkg-deb -f "$deb" Version)" ] || fail "--version printed: $version"
"$root/usr/bin/velumen-lite" --help | grep -q -- '--version' || fail "--help does not list --version"

# The page reader, where the installed program looks for it: beside it, under lib/.
[ -s "$root/usr/lib/velumen-lite/web-extensions/libvelumen-page-reader.so" ] || fail "page reader missing"

# Desktop entry: valid, and it hands the files to the program.
entry=$root/usr/share/applications/org.velumen.lite.desktop
if [ -f "$entry" ]; then
  grep -qx 'Exec=velumen-lite %F' "$entry" || fail "desktop entry's Exec line"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate"
  else
    echo "note: desktop-file-validate is not installed; the entry was not validated"
  fi
  for size in 16 24 32 48 64 128 256; do
    [ -s "$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png" ] || fail "icon ${size}x${size} for $icon"
  done
  [ -s "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "scalable icon for $icon"
else
  fail "no desktop entry at ${entry#"$root"}"
fi

# Manual page: present and readable by man's formatter.
page=$root/usr/share/man/man1/velumen-lite.1
if [ -s "$page" ]; then
  if command -v man >/dev/null; then
    text=$(MANWIDTH=80 man -l "$page" 2>&1) || fail "man cannot format the page"
    grep -q 'velumen-lite' <<<"$text" || fail "formatted page lacks the program's name"
    grep -q -- '--version' <<<"$text" || fail "formatted page lacks --version"
    grep -q '@' <<<"$text" && fail "formatted page holds an unreplaced @ placeholder"
  fi
else
  fail "no manual page at ${page#"$root"}"
fi

[ "$failures" -eq 0 ] || exit 1
echo "package ${deb##*/}: all checks passed"
