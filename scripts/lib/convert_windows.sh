#!/usr/bin/env bash
# Cross-builds what scene-convert links for 64-bit Windows (mingw-w64, posix threads)
# from Debian's source packages, as static libraries, once per set of versions and
# toolchain, into the cache; prints the folder it is installed in:
#   zlib and the minizip of its contrib/ (assimp opens zipped models through it),
#   libpng (the tools' PNG writer), meshoptimizer, and Open Asset Import with only the
#   importers (glTF, FBX, OBJ, COLLADA, PLY, STL) and exporters (glTF, OBJ) that
#   scene-convert takes, against Debian's utf8cpp and stb headers.
# Usage: scripts/lib/convert_windows.sh  (the cache is ${SCENE_CACHE:-$HOME/.cache/scene})
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/cache.sh"
toolchain=$here/../../cmake/mingw-w64-x86_64.cmake

"$here/apt_install.sh" libutfcpp-dev libstb-dev pkg-config >&2
zlib_source=$("$here/debian_source.sh" zlib zlib-source)
png_source=$("$here/debian_source.sh" libpng1.6 libpng-source)
meshopt_source=$("$here/debian_source.sh" meshoptimizer meshoptimizer-source)
assimp_source=$("$here/debian_source.sh" assimp assimp-source)
versions=$(for source in "$zlib_source" "$png_source" "$meshopt_source" "$assimp_source"; do
    basename "$source"
done)
versions+=$(dpkg-query -W -f='${Version}' libutfcpp-dev libstb-dev)
compiler=$(x86_64-w64-mingw32-gcc-posix -dumpfullversion)
# The versions, the compiler, the toolchain file and this script's settings make the key.
name=convert-windows-x64
key=$(cache_key "$versions" "$compiler" "$(cat "$toolchain" "$0")")
# The installed CMake files name the libraries by path: the folder they end up in.
prefix=$(cache_dir)/$name-$key

# Builds the set into the folder $1 (the stage), from a work folder of its own.
build_set() {
work=$PWD
stage=$1
echo "convert_windows: cross-building zlib, minizip, libpng, meshoptimizer and assimp"

# build NAME SOURCE CMAKE-OPTIONS...: configures, builds and installs into the stage.
build() {
    local name=$1 source=$2
    shift 2
    cmake -S "$source" -B "$work/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage" \
        -DCMAKE_PREFIX_PATH="$stage" -DCMAKE_FIND_ROOT_PATH="$stage;/usr/x86_64-w64-mingw32" \
        "$@" >"$work/$name-configure.log" 2>&1 ||
        { cat "$work/$name-configure.log" >&2; exit 1; }
    cmake --build "$work/$name" >"$work/$name-build.log" 2>&1 ||
        { tail -50 "$work/$name-build.log" >&2; exit 1; }
    cmake --install "$work/$name" >/dev/null
}

# zlib and minizip are compiled file by file: zlib's CMake build wants the resource
# file that Debian's source leaves out (and renames zconf.h in the source folder), and
# minizip has none. zconf.h.in is zconf.h as released.
# compile LIBRARY FOLDER FILE...: compiles the C files into the stage's lib/libLIBRARY.a.
compile() {
    local library=$1 folder=$2
    shift 2
    mkdir -p "$work/$library"
    for file in "$@"; do
        x86_64-w64-mingw32-gcc-posix -O2 -I"$stage/include" -c "$folder/$file.c" \
            -o "$work/$library/$file.o" 2>>"$work/$library-build.log" ||
            { cat "$work/$library-build.log" >&2; exit 1; }
    done
    x86_64-w64-mingw32-ar rcs "$stage/lib/lib$library.a" "$work/$library"/*.o
}
mkdir -p "$stage/include/minizip" "$stage/lib/pkgconfig"
cp "$zlib_source/zlib.h" "$stage/include/"
cp "$zlib_source/zconf.h.in" "$stage/include/zconf.h"
compile z "$zlib_source" adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback \
    inffast inflate inftrees trees uncompr zutil

# Only minizip's reading half, which is what assimp takes.
compile minizip "$zlib_source/contrib/minizip" unzip ioapi
cp "$zlib_source"/contrib/minizip/{unzip,ioapi}.h "$stage/include/minizip/"
cat >"$stage/lib/pkgconfig/minizip.pc" <<EOF
prefix=$stage
Name: minizip
Description: the reading half of zlib's minizip
Version: $(basename "$zlib_source" | sed 's/^zlib-source-//')
Libs: -L\${prefix}/lib -lminizip -lz
Cflags: -I\${prefix}/include/minizip
EOF

build libpng "$png_source" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="$stage/lib/libz.a" -DZLIB_INCLUDE_DIR="$stage/include"

build meshoptimizer "$meshopt_source" -DMESHOPT_BUILD_SHARED_LIBS=OFF

# Debian's header-only libraries, each in a folder of its own rather than all of
# /usr/include: utf8cpp for assimp, stb's decoder and resizer for assimp and scene-convert.
mkdir -p "$stage/include/stb"
cp -r /usr/include/utf8cpp "$stage/include/"
cp /usr/include/stb/stb_image.h /usr/include/stb/stb_image_resize.h "$stage/include/stb/"

# Debian's assimp asks for draco (glTF's mesh compression) whatever its settings, in its
# build and in its installed CMake files; this build leaves draco out, and an empty
# package answers for it.
mkdir -p "$stage/lib/cmake/draco"
echo "# draco is left out of this build: nothing to link." >"$stage/lib/cmake/draco/dracoConfig.cmake"

importers=(GLTF FBX OBJ COLLADA PLY STL)
exporters=(GLTF OBJ)
formats=()
for name in "${importers[@]}"; do formats+=("-DASSIMP_BUILD_${name}_IMPORTER=ON"); done
for name in "${exporters[@]}"; do formats+=("-DASSIMP_BUILD_${name}_EXPORTER=ON"); done
PKG_CONFIG_LIBDIR=$stage/lib/pkgconfig PKG_CONFIG_PATH= \
    build assimp "$assimp_source" -DBUILD_SHARED_LIBS=OFF -DASSIMP_BUILD_ZLIB=OFF \
    -DZLIB_LIBRARY="$stage/lib/libz.a" -DZLIB_INCLUDE_DIR="$stage/include" -DASSIMP_BUILD_ALL_IMPORTERS_BY_DEFAULT=OFF \
    -DASSIMP_BUILD_ALL_EXPORTERS_BY_DEFAULT=OFF "${formats[@]}" -DASSIMP_BUILD_TESTS=OFF \
    -DASSIMP_BUILD_ASSIMP_TOOLS=OFF -DASSIMP_BUILD_SAMPLES=OFF -DASSIMP_BUILD_DOCS=OFF \
    -DASSIMP_BUILD_DRACO=OFF -DASSIMP_WARNINGS_AS_ERRORS=OFF -DASSIMP_INSTALL_PDB=OFF \
    -DASSIMP_IGNORE_GIT_HASH=ON \
    -DCMAKE_CXX_FLAGS="-I$stage/include/utf8cpp -I$stage/include" -DCMAKE_C_FLAGS="-I$stage/include"

# The installed CMake files name the stage's libraries by path: they name the final
# folder once it is moved there.
grep -rlF --include="*.cmake" --include="*.pc" "$stage" "$stage/lib" | while read -r file; do
    sed -i "s|$stage|$prefix|g" "$file"
done
}

cache_build "$name" "$key" build_set
