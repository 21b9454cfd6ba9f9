#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks (apt, with sudo when not root) and
# builds Scene into build/. Quick when nothing changed: the package check asks no
# server and the build is incremental.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
    cmake ninja-build g++ pkg-config
    libsdl2-dev libgl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0
    libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
    xvfb xauth libx11-dev libxtst-dev
    clang libclang-rt-14-dev
    # the wayland tier: two compositors, their screenshot, key and command tools, and
    # the frame SDL draws through libdecor
    sway grim wtype jq weston libdecor-0-plugin-1-cairo fonts-dejavu-core
)

missing=()
for package in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    echo "setup: installing ${missing[*]}"
    $sudo apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

# build/ is configured once; later runs only rebuild what changed.
if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build
