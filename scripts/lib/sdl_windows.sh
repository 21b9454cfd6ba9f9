#!/usr/bin/env bash
# Cross-builds SDL2 from Debian's source package as a static library for 64-bit
# Windows (mingw-w64, posix threads), once per SDL version, compiler and settings, into
# the cache; prints the folder it is installed in (SDL2_DIR is <folder>/lib/cmake/SDL2).
# Usage: scripts/lib/sdl_windows.sh  (the cache is ${SCENE_CACHE:-$HOME/.cache/scene})
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/cache.sh"
toolchain=$here/../../cmake/mingw-w64-x86_64.cmake

source_dir=$("$here/sdl_source.sh")
version=$(basename "$source_dir" | sed 's/^sdl2-source-//')
compiler=$(x86_64-w64-mingw32-gcc-posix -dumpfullversion)
options=(-DCMAKE_BUILD_TYPE=Release -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF)

# Configured, built and installed into $1.
build() {
    local out=$1
    echo "sdl_windows: cross-building SDL2 $version for x86_64-w64-mingw32"
    cmake -S "$source_dir" -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_INSTALL_PREFIX="$out" "${options[@]}" >configure.log 2>&1 ||
        { cat configure.log; return 1; }
    cmake --build build >build.log 2>&1 || { tail -50 build.log; return 1; }
    cmake --install build >/dev/null
}

# The toolchain file and the options are part of the key as well.
cache_build sdl2-windows-x64 "$version-gcc$compiler-$(cache_key "$(cat "$toolchain")" "${options[*]}")" build
