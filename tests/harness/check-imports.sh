#!/usr/bin/env bash
# check-imports.sh OBJDUMP BINARY...: fails when a binary imports anything but
# Windows system DLLs, so that each one runs on its own when copied.
set -u
objdump=$1; shift
allowed='^(kernel32|user32|gdi32|mpr|comctl32|comdlg32|msvcrt|advapi32|shell32|ole32|oleaut32|ntdll|ws2_32|version|shlwapi|imm32|uxtheme)\.dll$'
status=0
for binary in "$@"; do
  dlls=$("$objdump" -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
  [ -n "$dlls" ] || { echo "FAIL $binary: no import table found"; status=1; continue; }
  for dll in $dlls; do
    if ! [[ $dll =~ $allowed ]]; then
      echo "FAIL $binary imports $dll"
      status=1
    fi
  done
  echo "checked $(basename "$binary"): $(echo $dlls)"
done
exit $status
