#!/usr/bin/env bash
# with-small-disk.sh [--read-only] COMMAND...: runs COMMAND with QUIVERN_SMALL_DISK
# naming a fresh 512 KiB tmpfs (mounted read-only with --read-only, and then
# QUIVERN_SMALL_DISK_READ_ONLY=1), which is unmounted on every way out. Without root, or
# where no tmpfs can be mounted, the test is skipped (exit code 77).
set -u
mode=rw
if [ "${1:-}" = --read-only ]; then mode=ro; shift; fi
[ "$(id -u)" = 0 ] || { echo "skipped: mounting a tmpfs needs root"; exit 77; }
disk=$(mktemp -d)
cleanup() {
  umount "$disk" 2>/dev/null
  rmdir "$disk" 2>/dev/null
}
trap cleanup EXIT
mount -t tmpfs -o size=512k,$mode quivern-small-disk "$disk" || { echo "skipped: no tmpfs here"; exit 77; }
readonly=
[ $mode = ro ] && readonly=1
QUIVERN_SMALL_DISK=$disk QUIVERN_SMALL_DISK_READ_ONLY=$readonly "$@"
