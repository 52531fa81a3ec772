#!/usr/bin/env bash
# Shows the progress and the select dialog with sample data under a private Xvfb and
# saves a picture of each: docs/progress-dialog.png, docs/select-dialog.png.
# Usage: scripts/screenshot-dialogs.sh   (BUILD_DIR as for scripts/test.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

# xwd takes the picture, ImageMagick cuts the dialog out of it.
bash "$root/scripts/install-missing.sh" x11-apps imagemagick

bash "$root/scripts/build.sh" --no-run

. "$root/scripts/wine-env.sh"
wine_session_begin "$build/wineprefix" --own-display

mkdir -p "$root/docs"
for dialog in progress select; do
  marker=$(mktemp -d)
  wine "$build/x64/tests/ui/dialog_showcase.exe" "$dialog" "Z:${marker//\//\\}" </dev/null &
  shown=$!
  for _ in $(seq 1 300); do
    [ -f "$marker/ready" ] && break
    sleep 0.1
  done
  [ -f "$marker/ready" ] || { echo "screenshot: the $dialog dialog did not appear" >&2; exit 1; }
  read -r left top width height <"$marker/ready"
  xwd -root -silent -display "$DISPLAY" |
    /usr/bin/convert xwd:- -crop "${width}x${height}+${left}+${top}" +repage "$root/docs/$dialog-dialog.png"
  touch "$marker/done"
  wait "$shown"
  rm -rf "$marker"
  echo "docs/$dialog-dialog.png"
done
