#!/usr/bin/env bash
# Cross-builds SDL2 from Debian's source package as a static library for 64-bit
# Windows (mingw-w64, posix threads), once per SDL version and toolchain, into the
# cache; prints the folder it is installed in (SDL2_DIR is <folder>/lib/cmake/SDL2).
# Usage: scripts/lib/sdl_windows.sh [cache folder]  (default ${SCENE_CACHE:-$HOME/.cache/scene})
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${1:-${SCENE_CACHE:-$HOME/.cache/scene}}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
toolchain=$here/../../cmake/mingw-w64-x86_64.cmake

source_dir=$("$here/sdl_source.sh" "$cache")
version=$(basename "$source_dir" | sed 's/^libsdl2-//')
compiler=$(x86_64-w64-mingw32-gcc-posix -dumpfullversion)
# The toolchain file and this script's settings are part of the key as well.
settings=$(cat "$toolchain" "$0" | sha256sum | cut -c1-12)
prefix=$cache/sdl2-windows-x64-$version-gcc$compiler-$settings
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

# Built beside the final folder and moved into place whole, so that an interrupted
# build never looks finished.
work=$(mktemp -d "$cache/sdl2-windows-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "sdl_windows: cross-building SDL2 $version for x86_64-w64-mingw32" >&2
cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$work/install" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" >"$work/build.log" 2>&1 || { tail -50 "$work/build.log" >&2; exit 1; }
cmake --install "$work/build" >/dev/null
touch "$work/install/.complete"
rm -rf "$prefix"
mv "$work/install" "$prefix"
echo "$prefix"
