#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian 12 machine.
# Quick and silent when everything is already there.
set -euo pipefail

packages=(cmake make mingw-w64 g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64
          wine wine64 wine32:i386 xvfb xauth x11-utils universal-ctags googletest locales fonts-ipafont-gothic)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  [ "$(id -u)" = 0 ] || { echo "setup: need root to install: ${missing[*]}" >&2; exit 1; }
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine reports code page 932 for ja_JP.UTF-8 even without the glibc locale, but then
# mangles non-ASCII file names; generate the locale so both sides agree.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  [ "$(id -u)" = 0 ] || { echo "setup: need root to generate ja_JP.UTF-8" >&2; exit 1; }
  localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
