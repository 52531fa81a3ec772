#!/usr/bin/env bash
# Installs what is missing, builds both widths into dist/x86 and dist/x64, writes the
# release archive dist/quivern-VERSION.zip, then runs the main job (a label search on
# the sample tree through the host program).
# Usage: scripts/build.sh [--no-run]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh"

for arch in x86 x64; do
  case $arch in
    x86) toolchain=$root/cmake/toolchain-i686-w64-mingw32.cmake ;;
    x64) toolchain=$root/cmake/toolchain-x86_64-w64-mingw32.cmake ;;
  esac
  if [ ! -f "$build/$arch/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build/$arch" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
          -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$build/$arch" -j "$(nproc)" -- --no-print-directory -s
  cmake --install "$build/$arch" --prefix "$root/dist/$arch" >/dev/null
done
# The release archive, dist/quivern-VERSION.zip, from what was just installed.
bash "$root/scripts/package.sh"

[ "${1:-}" = "--no-run" ] && exit 0

if [ -x "$root/scripts/demo.sh" ]; then
  exec bash "$root/scripts/demo.sh"
fi
echo "built:"
(cd "$root" && ls -l dist/x86 dist/x64)
