#!/usr/bin/env bash
# Builds Scene for the browser: build-web/site/ is a folder of static files (index.html,
# scene.js, scene.wasm, scene.data) that any web server can serve. Installs what a fresh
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

cache=${SCENE_CACHE:-$HOME/.cache/scene}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

# Emscripten's tools load the JavaScript modules that Debian installs there, whichever
# node runs them.
export NODE_PATH=/usr/share/nodejs
# Emscripten writes into its cache while it links; Debian's is read-only, so ours is a
# tree of links to it in which new files can be made.
export EM_CACHE=$cache/emscripten-$(emcc -dumpversion)
if [ ! -f "$EM_CACHE/.linked" ]; then
    rm -rf "$EM_CACHE"
    mkdir -p "$EM_CACHE"
    cp -rs /usr/share/emscripten/cache/. "$EM_CACHE/"
    touch "$EM_CACHE/.linked"
fi

# SDL2 for the web, built once: its configure step alone takes minutes.
sdl=$cache/sdl2-web
if [ ! -f "$sdl/.built" ]; then
    source_dir=$(scripts/lib/sdl_source.sh "$cache")
    rm -rf "$sdl" "$sdl-build"
    emcmake cmake -S "$source_dir" -B "$sdl-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$sdl" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
        -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF >"$cache/sdl2-web-configure.log" ||
        { tail -30 "$cache/sdl2-web-configure.log" >&2; exit 1; }
    cmake --build "$sdl-build"
    cmake --install "$sdl-build" >/dev/null
    rm -rf "$sdl-build"
    touch "$sdl/.built"
fi

# The program for the browser, with the unit tests that run under node.
emcmake cmake -S . -B "$out/wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSDL2_DIR="$sdl/lib/cmake/SDL2" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" "${cmake_options[@]}" >/dev/null
cmake --build "$out/wasm"

# The site: the page, the program and its preloaded assets, nothing else.
rm -rf "$out/site"
cp -r "$out/wasm/site" "$out/site"
echo "build-web: the site is in $out/site"
