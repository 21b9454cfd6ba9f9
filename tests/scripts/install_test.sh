#!/usr/bin/env bash
# `cmake --install` on a build of its own in a private folder: after the build that
# scripts/run.sh makes (the program and its six files alone) it installs those, links
# only what it installed onto the bin path, succeeds, and names what it left out; once
# scene_tools is built too, it installs everything and names nothing.
# Usage: install_test.sh SOURCE-FOLDER. Prints one line for each check and fails on the
# first that does not hold.
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCENE_BUILD_TESTS=OFF \
    -DSCENE_BUILD_BENCH=OFF >"$work/log" 2>&1 || fail "configure: $(tail -5 "$work/log")"
cmake --build "$work/build" --target scene scene_assets >"$work/log" 2>&1 || fail "build: $(tail -5 "$work/log")"

# Installs into $work/$1; leaves its status and what it said on stderr.
install_into() {
    cmake --install "$work/build" --prefix "$work/$1" >"$work/out" 2>"$work/err"
    status=$?
}
program_files=(lib/scene/scene lib/scene/pop_body.x lib/scene/pop_hair.x lib/scene/pop_face.x
    lib/scene/pop_body.bmp lib/scene/pop_hair.bmp lib/scene/pop_face.bmp)
tool_files=(lib/scene/scene-check lib/scene/scene-capture lib/scene/scene-convert bin/scene-preview
    share/scene/scene_figure.zip)

install_into alone
[ "$status" = 0 ] || fail "the install after the program's build alone failed: $(cat "$work/err")"
for file in "${program_files[@]}"; do
    [ -f "$work/alone/$file" ] || fail "$file was not installed"
done
[ "$(readlink -f "$work/alone/bin/scene")" = "$work/alone/lib/scene/scene" ] || fail "bin/scene is not linked to the program"
for file in "${tool_files[@]}"; do
    [ ! -e "$work/alone/$file" ] || fail "$file was installed, though it was not built"
done
dangling=$(find "$work/alone/bin" -xtype l)
[ -z "$dangling" ] || fail "links to nothing: $dangling"
line=$(grep '^Not built, so not installed: ' "$work/err")
for name in scene-check scene-capture scene-convert scene-preview "the Blender add-on"; do
    grep -qF "$name" <<<"$line" || fail "the install does not name $name as left out: $(cat "$work/err")"
done
! grep -qF "the six files" <<<"$line" && ! grep -qE '(^|[ ,])scene[ ,]' <<<"$line" ||
    fail "the install names what it installed as left out: $line"
echo "ok: after the program's build alone, the install takes what was built and names what it left out"

cmake --build "$work/build" --target scene_tools >"$work/log" 2>&1 || fail "scene_tools: $(tail -5 "$work/log")"
install_into whole
[ "$status" = 0 ] && ! grep -q 'Not built' "$work/err" || fail "the whole install: status $status, $(cat "$work/err")"
for file in "${program_files[@]}" "${tool_files[@]}"; do
    [ -f "$work/whole/$file" ] || fail "$file was not installed after scene_tools"
done
for name in scene-check scene-capture scene-convert; do
    [ "$(readlink -f "$work/whole/bin/$name")" = "$work/whole/lib/scene/$name" ] || fail "bin/$name is not linked"
done
echo "ok: with scene_tools built, everything is installed and nothing named"
