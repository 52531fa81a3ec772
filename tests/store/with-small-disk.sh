#!/usr/bin/env bash
# with-small-disk.sh COMMAND...: runs COMMAND with QUIVERN_SMALL_DISK naming a fresh
# 512 KiB tmpfs, which is unmounted on every way out. Without root, or where no tmpfs
# can be mounted, the test is skipped (exit code 77).
set -u
[ "$(id -u)" = 0 ] || { echo "skipped: mounting a tmpfs needs root"; exit 77; }
disk=$(mktemp -d)
cleanup() {
  umount "$disk" 2>/dev/null
  rmdir "$disk" 2>/dev/null
}
trap cleanup EXIT
mount -t tmpfs -o size=512k quivern-small-disk "$disk" || { echo "skipped: no tmpfs here"; exit 77; }
QUIVERN_SMALL_DISK=$disk "$@"
