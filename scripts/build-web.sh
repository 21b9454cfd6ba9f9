#!/usr/bin/env bash
# Builds Scene for the browser: build-web/site/ is a folder of static files (index.html,
# scene.js.gz, scene.wasm.gz and scene.data.gz, packed for the page to unpack, and the
# converter the page loads when it is given a model: scene-convert.js, scene-convert.wasm
# and its scripts) that any web server can serve. Installs what a fresh
# Debian 12 machine lacks; SDL2 is built once from Debian's source package into the cache
# (${SCENE_CACHE:-$HOME/.cache/scene}) and reused from there.
# build-web/wasm/ also holds the unit tests for node and site-without-pictures/.
# Arguments beginning with -D go on to CMake (a held build's -DSCENE_HOLD_TIME=12
# -DSCENE_HOLD_SEED=1000; without them a build holds nothing, whatever the folder's
# cache says); SCENE_OUT names another folder than build-web.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake_options=(-DSCENE_HOLD_TIME= -DSCENE_HOLD_SEED=)
for argument in "$@"; do
    case "$argument" in
    -D*) cmake_options+=("$argument") ;;
    *) echo "usage: build-web.sh [-DNAME=VALUE...]" >&2; exit 2 ;;
    esac
done
out=${SCENE_OUT:-build-web}

# g++ builds the asset generator for this machine; GoogleTest's source is built for
# the web's unit tests.
scripts/lib/apt_install.sh emscripten cmake ninja-build g++ libgtest-dev

source scripts/lib/cache.sh

# Emscripten writes into its cache while it links, under a lock of its own; Debian's is
# read-only, so ours is a tree of links to it in which new files can be made.
link_emscripten_cache() {
    cp -rs /usr/share/emscripten/cache/. "$1/"
}
emscripten=$(emcc -dumpversion)
export EM_CACHE
EM_CACHE=$(cache_build emscripten-cache "$emscripten" link_emscripten_cache)
# Emscripten's tools load the JavaScript modules that Debian installs there, whichever
# node runs them.
export NODE_PATH=/usr/share/nodejs

# SDL2 for the web, built once for each SDL and Emscripten version: its configure step
# alone takes minutes.
sdl_source=$(scripts/lib/sdl_source.sh)
sdl_options=(-DCMAKE_BUILD_TYPE=Release -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
    -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF)
build_sdl() {
    local out=$1
    emcmake cmake -S "$sdl_source" -B build -G Ninja -DCMAKE_INSTALL_PREFIX="$out" \
        "${sdl_options[@]}" >configure.log 2>&1 || { tail -30 configure.log; return 1; }
    cmake --build build >build.log 2>&1 || { tail -50 build.log; return 1; }
    cmake --install build >/dev/null
}
sdl=$(cache_build sdl2-web "${sdl_source##*/sdl2-source-}-emscripten$emscripten-$(cache_key \
    "${sdl_options[*]}")" build_sdl)

# scene-convert's libraries for the page's converter, built once like SDL2.
convert=$(scripts/lib/convert_web.sh)

# The program for the browser, with the unit tests that run under node.
emcmake cmake -S . -B "$out/wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSDL2_DIR="$sdl/lib/cmake/SDL2" -DSCENE_CONVERT_DEPS="$convert" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" "${cmake_options[@]}" >/dev/null
cmake --build "$out/wasm"

# The site: the page, the program and its preloaded assets, nothing else.
rm -rf "$out/site"
cp -r "$out/wasm/site" "$out/site"
echo "build-web: the site is in $out/site"
