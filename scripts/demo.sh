#!/usr/bin/env bash
# The main job: writes a project configuration for the sample tree with varnosel.exe,
# then asks quivern.dll, through the host program, where list_length is defined and
# walks the jump history, in both widths. ctags is Debian's, reached through the
# build's ctags bridge.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

. "$root/scripts/wine-env.sh"
wine_session_begin "$build/wineprefix"

windows() { local p; p=$(realpath -m "$1"); echo "Z:${p//\//\\}"; }

work=$build/demo
rm -rf "$work"
mkdir -p "$work/macros" "$work/cfg" "$work/data"
cp -r "$root/samples/demo" "$work/tree"
printf 'CONFIG_DIR = "%s"\r\nTEMP_DIR = "%s"\r\n' "$(windows "$work/cfg")" "$(windows "$work/data")" \
  > "$work/macros/quivern.ini"

for arch in x64 x86; do
  echo "== $arch"
  export WINEPATH
  WINEPATH=$(windows "$build/$arch/tests/bridge")
  (cd "$work/tree" && wine "$root/dist/$arch/varnosel.exe" "$(windows "$work/cfg/demo.cfg")" .c.h)
  echo "-- demo.cfg written by varnosel.exe:"
  tr -d '\r' < "$work/cfg/demo.cfg"
  host="$root/dist/$arch/quivern-host.exe"
  main_c=$(windows "$work/tree/src/main.c")
  echo "-- label search for list_length from src\\main.c:"
  wine "$host" label "$(windows "$work/macros")" "$main_c" list_length | tr -d '\r' || true
  echo "-- push the current position, then back (given the editor's spelling of main.c):"
  wine "$host" cursor "$(windows "$work/macros")" 1 "$main_c" 9 5 | tr -d '\r' || true
  wine "$host" cursor "$(windows "$work/macros")" 2 "$main_c" 1 1 "$main_c" | tr -d '\r' || true
  rm -f "$work/data/"*
done
