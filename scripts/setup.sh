#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks (apt, with sudo when not root) and
# builds Scene into build/: everything, or only the CMake targets given (run.sh builds
# the program and its six files alone). Quick when nothing changed: the package check
# asks no server and the build is incremental.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
    cmake ninja-build g++ pkg-config
    libsdl2-dev libgl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0
    libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libwebp-dev
    xvfb xauth libx11-dev libxtst-dev
    xserver-xorg-core xserver-xorg-video-dummy libxrandr-dev openbox xfwm4 dbus-daemon i3-wm
    clang libclang-rt-14-dev
    # scene-check's tests: its peak memory (/usr/bin/time) and a real JSON parser
    time python3
    # the window frame SDL draws on Wayland where the compositor draws none (weston)
    libdecor-0-plugin-1-cairo
    # scene-convert: Open Asset Import, meshoptimizer, stb's picture decoder, and the
    # real models its tests convert
    libassimp-dev libmeshoptimizer-dev libstb-dev assimp-testmodels
)

scripts/lib/apt_install.sh "${PACKAGES[@]}"

# build/ is configured once; later runs only rebuild what changed.
if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if [ "$#" -gt 0 ]; then
    cmake --build build --target "$@"
else
    cmake --build build
fi
