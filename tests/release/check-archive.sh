#!/usr/bin/env bash
# check-archive.sh ZIP SOURCE_DIR ENTRY=BUILT_FILE...: fails unless the archive holds
# exactly the files a user gets, its texts and pictures are those of SOURCE_DIR (at the
# same relative paths), and each ENTRY is byte for byte the BUILT_FILE of this build.
set -u
zip=$1 source=$2
shift 2
expected="CHANGELOG.md
LICENSE
README.ja.md
README.md
docs/progress-dialog.png
docs/select-dialog.png
samples/ctags/embedded.ctags
samples/ctags/kernel.ctags
samples/macros/quivern.ini
samples/macros/quivern_back.mac
samples/macros/quivern_callers.mac
samples/macros/quivern_forward.mac
samples/macros/quivern_jump.mac
samples/macros/quivern_outline.mac
samples/macros/quivern_refs.mac
samples/macros/quivern_symbols.mac
varnosel.exe
x64/quivern-host.exe
x64/quivern.dll
x86/quivern-host.exe
x86/quivern.dll"

[ -f "$zip" ] || { echo "FAIL no archive $zip: scripts/build.sh writes it"; exit 1; }
status=0
listed=$(unzip -Z1 "$zip" | LC_ALL=C sort)
if [ "$listed" != "$expected" ]; then
  echo "FAIL the archive's files differ from the release's (< expected, > in the archive):"
  diff <(echo "$expected") <(echo "$listed")
  status=1
fi

same() {
  if unzip -p "$zip" "$1" | cmp -s - "$2"; then
    echo "same: $1"
  else
    echo "FAIL $1 in the archive is not $2"
    status=1
  fi
}
for entry in $expected; do
  case $entry in *.dll | *.exe) ;; *) same "$entry" "$source/$entry" ;; esac
done
for pair in "$@"; do same "${pair%%=*}" "${pair#*=}"; done
exit $status
