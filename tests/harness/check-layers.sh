#!/usr/bin/env bash
# check-layers.sh SOURCE_DIR LAYER...: fails when a file of a layer includes a header
# of a layer above it, or of a folder that is no layer below it. The layers are given
# from the bottom up; varnosel.exe may use the lowest three only. The host program may
# use every layer: its set-up check explains what the library decides by the library's
# own rules (it calls the exports only through the DLL it loads).
set -u
root=$1; shift
layers=("$@")
status=0

# check FOLDER HIGHEST: every project include of FOLDER names a layer at most HIGHEST.
check() {
  local folder=$1 highest=$2 file line target index
  for file in "$root/$folder"/*.h "$root/$folder"/*.cpp; do
    [ -e "$file" ] || continue
    while IFS= read -r line; do
      target=${line#*\"}
      target=${target%%/*}
      [ "$target" = "${line#*\"}" ] && continue   # a header of the same folder
      index=-1
      for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$target" ] && index=$i; done
      if [ "$index" -lt 0 ] || [ "$index" -gt "$highest" ]; then
        echo "FAIL ${file#$root/}: $line (above ${layers[$highest]})"
        status=1
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
  done
}

for i in "${!layers[@]}"; do check "${layers[$i]}" "$i"; done
check generator 2
check tools $((${#layers[@]} - 1))
[ $status = 0 ] && echo "every include follows the layers: ${layers[*]}"
exit $status
