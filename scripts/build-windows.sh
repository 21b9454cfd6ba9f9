#!/usr/bin/env bash
# Makes the Windows build on Debian: installs the cross tools, cross-builds SDL2 and
# scene-convert's libraries (assimp and what it takes) from Debian's source packages
# once (cached in ${SCENE_CACHE:-$HOME/.cache/scene}), builds scene.exe, scene-check.exe,
# scene-preview.exe and scene-convert.exe into build-windows/, and packs them with the
# assets (made by the asset generator built for this machine), the Blender add-on's zip
# and a README into
# build-windows/scene-windows-x64.zip.
# With --all it also builds the cross-built unit tests (scripts/test.sh runs them
# under Wine). Arguments beginning with -D go on to CMake (a held build's
# -DSCENE_HOLD_TIME=12 -DSCENE_HOLD_SEED=1000; without them a build holds nothing,
# whatever the folder's cache says); SCENE_OUT names another folder than build-windows.
set -euo pipefail
cd "$(dirname "$0")/.."

all=0
cmake_options=(-DSCENE_HOLD_TIME= -DSCENE_HOLD_SEED=)
for argument in "$@"; do
    case "$argument" in
    --all) all=1 ;;
    -D*) cmake_options+=("$argument") ;;
    *) echo "usage: build-windows.sh [--all] [-DNAME=VALUE...]" >&2; exit 2 ;;
    esac
done
out=${SCENE_OUT:-build-windows}

scripts/lib/apt_install.sh cmake ninja-build g++ mingw-w64 wine wine64 dpkg-dev zip unzip googletest

sdl=$(scripts/lib/sdl_windows.sh)
convert=$(scripts/lib/convert_windows.sh)

# Configured every time: cheap, and SDL2's folder changes with its version.
mkdir -p "$out"
cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSDL2_DIR="$sdl/lib/cmake/SDL2" -DSCENE_CONVERT_DEPS="$convert" -DSCENE_BUILD_BENCH=OFF \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/lib/wine_run.sh" "${cmake_options[@]}" >"$out/configure.log" 2>&1 ||
    { cat "$out/configure.log" >&2; exit 1; }

if [ "$all" = 1 ]; then
    cmake --build "$out"
else
    cmake --build "$out" --target scene scene-check scene-preview scene-convert scene_assets scene_figure_zip
fi

# The zip holds its files at the top, so that they land together where it is unpacked.
stage=$out/zip
rm -rf "$stage"
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/scene.exe" "$out/bin/scene.exe"
x86_64-w64-mingw32-strip -o "$stage/scene-check.exe" "$out/bin/scene-check.exe"
x86_64-w64-mingw32-strip -o "$stage/scene-preview.exe" "$out/bin/scene-preview.exe"
x86_64-w64-mingw32-strip -o "$stage/scene-convert.exe" "$out/bin/scene-convert.exe"
# The figure's six files, as the build names them.
mapfile -t assets <"$out/figure_files.txt"
for asset in "${assets[@]}"; do
    cp "$out/bin/$asset" "$stage/"
done
# The Blender add-on, which Blender installs from the zip as it is.
cp "$out/scene_figure.zip" "$stage/"
# Windows line ends, so that any editor shows it right.
sed -e 's/$/\r/' "$out/windows-readme.txt" >"$stage/README.txt"
# The same inputs give the same zip: file times from the last commit, no extra fields.
stamp=$(git log -1 --format=%ct 2>/dev/null || echo 1700000000)
touch -d "@$stamp" "$stage"/*
zip_file=$out/scene-windows-x64.zip
rm -f "$zip_file"
(cd "$stage" && zip -q -X -9 "../$(basename "$zip_file")" scene.exe scene-check.exe scene-preview.exe scene-convert.exe \
    "${assets[@]}" scene_figure.zip README.txt)

size=$(stat -c %s "$zip_file")
if [ "$size" -ge $((5 * 1024 * 1024)) ]; then
    echo "build-windows: $zip_file is $size bytes, over 5 MB" >&2
    exit 1
fi
echo "build-windows: $zip_file ($size bytes)"
