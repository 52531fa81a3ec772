#!/usr/bin/env bash
# Writes the release archive dist/quivern-VERSION.zip from the binaries that
# scripts/build.sh installed into dist/x86 and dist/x64 and the user files of the tree.
# VERSION is the build's (project(VERSION) in CMakeLists.txt).
# Usage: scripts/package.sh   (BUILD_DIR as for scripts/build.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

# unzip: the archive test reads the archive back.
bash "$root/scripts/install-missing.sh" zip unzip

version=
for arch in x86 x64; do
  v=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/$arch/CMakeCache.txt")
  [ -n "$v" ] || { echo "package: no version in $build/$arch; run scripts/build.sh" >&2; exit 1; }
  [ -z "$version" ] || [ "$v" = "$version" ] || { echo "package: x86 is $version, x64 is $v" >&2; exit 1; }
  version=$v
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for arch in x86 x64; do
  mkdir -p "$stage/$arch"
  cp "$root/dist/$arch/quivern.dll" "$root/dist/$arch/quivern-host.exe" "$stage/$arch/"
done
# One varnosel.exe: a console program that only lists directories and writes a text
# file gains nothing from 64 bits, and the 32-bit one runs on every Windows.
cp "$root/dist/x86/varnosel.exe" "$stage/"
cd "$root"
for file in README.md README.ja.md LICENSE CHANGELOG.md docs/progress-dialog.png docs/select-dialog.png \
            samples/macros/quivern.ini samples/macros/*.mac samples/ctags/*.ctags; do
  mkdir -p "$stage/$(dirname "$file")"
  cp "$file" "$stage/$file"
done

archive=$root/dist/quivern-$version.zip
rm -f "$archive.part"
# -D: no directory entries; -X: no Unix owners and permissions.
(cd "$stage" && zip -q -r -D -X "$archive.part" .)
mv -f "$archive.part" "$archive"
echo "package: dist/quivern-$version.zip"
