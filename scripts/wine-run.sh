#!/usr/bin/env bash
# Runs one Windows program under Wine in the tests' prefix (ctest's emulator).
# The test script boots the prefix and keeps one server alive for the whole run.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh"
prefix=${QUIVERN_WINEPREFIX:-$here/../build/wineprefix}
wine_prefix_boot "$(realpath -m "$prefix")"
# The ctags bridge of the tests stands on the program search path.
if [ -n "${QUIVERN_BRIDGE_DIR:-}" ]; then
  dir=$(realpath -m "$QUIVERN_BRIDGE_DIR")
  export WINEPATH="Z:${dir//\//\\}"
fi
# A program killed by a test can leave children behind that Wine never lets go of (a
# child caught in its start-up); they would keep ctest's pipe open for good. Their
# output goes to a file instead, which ctest gets once the program has ended.
output=$(mktemp)
wine "$@" </dev/null >"$output" 2>&1
status=$?
cat "$output"
rm -f "$output"
exit $status
