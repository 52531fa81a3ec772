#!/usr/bin/env bash
# Builds both widths and runs every test under Wine, in the tests' own prefix.
# Usage: scripts/test.sh [ctest arguments, e.g. -R paths]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

bash "$root/scripts/build.sh" --no-run || exit 1

. "$root/scripts/wine-env.sh"
wine_session_begin "$build/wineprefix" || exit 1

status=0
for arch in x64 x86; do
  echo "== $arch"
  ctest --test-dir "$build/$arch" -j "$(nproc)" --output-on-failure "$@" || status=1
done
exit $status
