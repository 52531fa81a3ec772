#!/usr/bin/env bash
# Installs, with apt-get, those of the Debian packages named that are not installed yet.
# Silent when all are there, so that every script can call it on every run; root is
# needed only when something is missing.
# Usage: scripts/install-missing.sh PACKAGE...   (PACKAGE:i386 for the 32-bit one)
set -euo pipefail

missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

[ "$(id -u)" = 0 ] || { echo "install-missing: need root to install: ${missing[*]}" >&2; exit 1; }
echo "install-missing: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# apt-get knows no :i386 package until the architecture is added.
case " ${missing[*]}" in
  *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 ;;
esac
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
