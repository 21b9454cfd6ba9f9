#!/usr/bin/env bash
# Makes the Debian package build-package/scene_<version>_amd64.deb: a Release build of the
# program, its assets and the icon rendered from them, packed by CPack. Installs what it
# needs first (apt, with sudo when not root). Quick when nothing changed.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
    cmake ninja-build g++ pkg-config
    libsdl2-dev libgl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0
    libpng-dev libwebp-dev # scene-capture, which renders the icon, also writes animations
    dpkg-dev # dpkg-shlibdeps computes the package's dependencies from the program
    libassimp-dev libmeshoptimizer-dev libstb-dev # scene-convert
    python3 # zips the Blender add-on
)
scripts/lib/apt_install.sh "${PACKAGES[@]}"

# The icon is rendered offscreen with the software rasteriser.
export GALLIUM_DRIVER=llvmpipe
if [ ! -f build-package/CMakeCache.txt ]; then
    cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCENE_PACKAGE=ON \
        -DSCENE_BUILD_TOOLS=ON -DSCENE_BUILD_TESTS=OFF -DSCENE_BUILD_BENCH=OFF
fi
cmake --build build-package
(cd build-package && cpack -G DEB)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-package/CMakeCache.txt)
echo "package: build-package/scene_${version}_$(dpkg --print-architecture).deb"
