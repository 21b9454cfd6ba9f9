#!/usr/bin/env bash
# Builds what scene-convert links for the browser (Emscripten) from Debian's source
# packages, as static libraries, once per set of versions and compiler, into the cache;
# prints the folder it is installed in:
#   zlib and the minizip of its contrib/ (assimp opens zipped models through it),
#   meshoptimizer, and Open Asset Import with the same importers (glTF, FBX, OBJ,
#   COLLADA, PLY, STL) and exporters (glTF, OBJ) as the Windows build, against Debian's
#   utf8cpp and stb headers.
# Everything is compiled with C++ exceptions on: assimp reports a broken model, and a
# failed allocation under the converter's memory cap, by throwing.
# Usage: scripts/lib/convert_web.sh  (the cache is ${SCENE_CACHE:-$HOME/.cache/scene};
# emcc and EM_CACHE as scripts/build-web.sh sets them)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/cache.sh"

"$here/apt_install.sh" libutfcpp-dev libstb-dev pkg-config >&2
zlib_source=$("$here/debian_source.sh" zlib zlib-source)
meshopt_source=$("$here/debian_source.sh" meshoptimizer meshoptimizer-source)
assimp_source=$("$here/debian_source.sh" assimp assimp-source)
versions=$(for source in "$zlib_source" "$meshopt_source" "$assimp_source"; do
    basename "$source"
done)
versions+=$(dpkg-query -W -f='${Version}' libutfcpp-dev libstb-dev)
compiler=$(emcc -dumpversion)
flags="-O2 -fexceptions"
name=convert-web
key=$(cache_key "$versions" "$compiler" "$(cat "$0")")
prefix=$(cache_dir)/$name-$key
jobs=${SCENE_BUILD_JOBS:-8}

# Builds the set into the folder $1 (the stage), from a work folder of its own.
build_set() {
work=$PWD
stage=$1
echo "convert_web: building zlib, minizip, meshoptimizer and assimp with Emscripten"

# build NAME SOURCE CMAKE-OPTIONS...: configures, builds and installs into the stage.
build() {
    local name=$1 source=$2
    shift 2
    emcmake cmake -S "$source" -B "$work/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_PREFIX_PATH="$stage" \
        -DCMAKE_FIND_ROOT_PATH="$stage" "$@" >"$work/$name-configure.log" 2>&1 ||
        { cat "$work/$name-configure.log" >&2; exit 1; }
    cmake --build "$work/$name" -j "$jobs" >"$work/$name-build.log" 2>&1 ||
        { tail -50 "$work/$name-build.log" >&2; exit 1; }
    cmake --install "$work/$name" >/dev/null
}

# zlib and minizip file by file, as for Windows (zconf.h.in is zconf.h as released;
# HAVE_UNISTD_H has it declare lseek, which gzlib.c calls).
# compile LIBRARY FOLDER FILE...: compiles the C files into the stage's lib/libLIBRARY.a.
compile() {
    local library=$1 folder=$2
    shift 2
    mkdir -p "$work/$library"
    for file in "$@"; do
        # shellcheck disable=SC2086
        emcc $flags -DHAVE_UNISTD_H -I"$stage/include" -c "$folder/$file.c" -o "$work/$library/$file.o" \
            2>>"$work/$library-build.log" || { cat "$work/$library-build.log" >&2; exit 1; }
    done
    emar rcs "$stage/lib/lib$library.a" "$work/$library"/*.o
}
mkdir -p "$stage/include/minizip" "$stage/lib/pkgconfig"
cp "$zlib_source/zlib.h" "$stage/include/"
cp "$zlib_source/zconf.h.in" "$stage/include/zconf.h"
compile z "$zlib_source" adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback \
    inffast inflate inftrees trees uncompr zutil
compile minizip "$zlib_source/contrib/minizip" unzip ioapi
cp "$zlib_source"/contrib/minizip/{unzip,ioapi}.h "$stage/include/minizip/"
cat >"$stage/lib/pkgconfig/minizip.pc" <<PC
prefix=$stage
Name: minizip
Description: the reading half of zlib's minizip
Version: $(basename "$zlib_source" | sed 's/^zlib-source-//')
Libs: -L\${prefix}/lib -lminizip -lz
Cflags: -I\${prefix}/include/minizip
PC

build meshoptimizer "$meshopt_source" -DMESHOPT_BUILD_SHARED_LIBS=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags"

mkdir -p "$stage/include/stb"
cp -r /usr/include/utf8cpp "$stage/include/"
cp /usr/include/stb/stb_image.h /usr/include/stb/stb_image_resize.h \
    /usr/include/stb/stb_image_write.h "$stage/include/stb/"

# Debian's assimp asks for draco whatever its settings; an empty package answers for it.
mkdir -p "$stage/lib/cmake/draco"
echo "# draco is left out of this build: nothing to link." >"$stage/lib/cmake/draco/dracoConfig.cmake"

importers=(GLTF FBX OBJ COLLADA PLY STL)
exporters=(GLTF OBJ)
formats=()
for format in "${importers[@]}"; do formats+=("-DASSIMP_BUILD_${format}_IMPORTER=ON"); done
for format in "${exporters[@]}"; do formats+=("-DASSIMP_BUILD_${format}_EXPORTER=ON"); done
PKG_CONFIG_LIBDIR=$stage/lib/pkgconfig PKG_CONFIG_PATH= \
    build assimp "$assimp_source" -DBUILD_SHARED_LIBS=OFF -DASSIMP_BUILD_ZLIB=OFF \
    -DZLIB_LIBRARY="$stage/lib/libz.a" -DZLIB_INCLUDE_DIR="$stage/include" \
    -DASSIMP_BUILD_ALL_IMPORTERS_BY_DEFAULT=OFF -DASSIMP_BUILD_ALL_EXPORTERS_BY_DEFAULT=OFF \
    "${formats[@]}" -DASSIMP_BUILD_TESTS=OFF -DASSIMP_BUILD_ASSIMP_TOOLS=OFF \
    -DASSIMP_BUILD_SAMPLES=OFF -DASSIMP_BUILD_DOCS=OFF -DASSIMP_BUILD_DRACO=OFF \
    -DASSIMP_WARNINGS_AS_ERRORS=OFF -DASSIMP_INSTALL_PDB=OFF -DASSIMP_IGNORE_GIT_HASH=ON \
    -DCMAKE_CXX_FLAGS="$flags -I$stage/include/utf8cpp -I$stage/include" \
    -DCMAKE_C_FLAGS="$flags -I$stage/include"

# The installed CMake files name the stage's libraries by path: they name the final
# folder once it is moved there.
grep -rlF --include="*.cmake" --include="*.pc" "$stage" "$stage/lib" | while read -r file; do
    sed -i "s|$stage|$prefix|g" "$file"
done
}

cache_build "$name" "$key" build_set
