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

work=$build/demo
rm -rf "$work"
mkdir -p "$work"
cp -r "$root/samples/demo" "$work/tree"

for arch in x64 x86; do
  echo "== $arch"
  export WINEPATH
  WINEPATH=$(windows_path "$build/$arch/tests/bridge")
  quivern_project_setup "$work" "$work/tree" demo "$root/dist/$arch/varnosel.exe" .c.h
  echo "-- demo.cfg written by varnosel.exe:"
  tr -d '\r' < "$work/cfg/demo.cfg"
  host="$root/dist/$arch/quivern-host.exe"
  main_c=$(windows_path "$work/tree/src/main.c")
  echo "-- label search for list_length from src\\main.c:"
  wine "$host" label "$(windows_path "$work/macros")" "$main_c" list_length | tr -d '\r' || true
  echo "-- push the current position, then back (given the editor's spelling of main.c):"
  wine "$host" cursor "$(windows_path "$work/macros")" 1 "$main_c" 9 5 | tr -d '\r' || true
  wine "$host" cursor "$(windows_path "$work/macros")" 2 "$main_c" 1 1 "$main_c" | tr -d '\r' || true
  rm -f "$work/data/"*
done
