#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian 12 machine.
# Quick and silent when everything is already there.
set -euo pipefail

packages=(cmake make mingw-w64 g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64
          wine wine64 wine32:i386 xvfb xauth x11-utils universal-ctags googletest locales fonts-ipafont-gothic)
bash "$(dirname "$0")/install-missing.sh" "${packages[@]}"

# Wine reports code page 932 for ja_JP.UTF-8 even without the glibc locale, but then
# mangles non-ASCII file names; generate the locale so both sides agree.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  [ "$(id -u)" = 0 ] || { echo "setup: need root to generate ja_JP.UTF-8" >&2; exit 1; }
  localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
