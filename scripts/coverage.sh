#!/usr/bin/env bash
# Line and branch coverage of the readers (the mesh reader and its report, line input,
# number conversion and the BMP reader) and of the tools by the fuzz corpora and the unit
# tests: builds build-coverage/ with
# clang's source coverage (the fuzz build's sanitizers, libFuzzer's main), replays every
# fuzzer's corpus once (-runs=0) and runs the unit tier, then prints llvm-cov's figures
# for each file, for the corpora alone and with the unit and gl tests, and every line
# that neither reaches. Usage: scripts/coverage.sh [corpus folder] (default
# tests/fuzz/corpus, one folder per fuzzer: give a campaign's to compare).
set -euo pipefail
cd "$(dirname "$0")/.."
corpora=$(realpath "${1:-tests/fuzz/corpus}")
build=build-coverage
shopt -s nullglob
files=(mesh/mesh_reader.cpp mesh/mesh_report.cpp formats/text_file.cpp formats/number.cpp
    formats/image.cpp tools/*.cpp tools/*/*.cpp)
shopt -u nullglob

scripts/lib/apt_install.sh clang libclang-rt-14-dev llvm cmake ninja-build >/dev/null
if [ ! -f "$build/CMakeCache.txt" ]; then
    flags="-fprofile-instr-generate -fcoverage-mapping"
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DSCENE_FUZZ=ON -DSCENE_BUILD_BENCH=OFF -DCMAKE_C_FLAGS="$flags" \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate >/dev/null
fi
cmake --build "$build" >/dev/null 2>&1 || cmake --build "$build"

profiles=$(mktemp -d)
trap 'rm -rf "$profiles"' EXIT
export GALLIUM_DRIVER=llvmpipe
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=0"

# Each corpus once, as the unit tier replays it.
for fuzzer in "$build"/fuzz/fuzz_*; do
    name=${fuzzer##*/fuzz_}
    corpus=$corpora/$name
    # The report's fuzzer reads the same files as the reader's.
    [ "$name" = mesh_report ] && corpus=$corpora/mesh_reader
    [ -d "$corpus" ] || continue
    LLVM_PROFILE_FILE="$profiles/corpus/$name-%p.profraw" "$fuzzer" -runs=0 \
        "$corpus" >"$profiles/$name.log" 2>&1 ||
        { tail -20 "$profiles/$name.log" >&2; exit 1; }
done
# The unit and gl tiers, and the tools they run.
LLVM_PROFILE_FILE="$profiles/unit/%p-%m.profraw" \
    ctest --test-dir "$build" -L 'unit|gl' -j "$(nproc)" >"$profiles/unit.log" 2>&1 ||
    { grep -E 'Failed|\*\*\*' "$profiles/unit.log" >&2; exit 1; }

llvm-profdata merge -sparse "$profiles"/corpus/*.profraw -o "$profiles/corpora.profdata"
llvm-profdata merge -sparse "$profiles"/corpus/*.profraw "$profiles"/unit/*.profraw \
    -o "$profiles/all.profdata"
objects=()
for binary in "$build"/fuzz/fuzz_* "$build"/tests/unit/unit_* "$build"/bin/scene-check \
    "$build"/bin/scene-capture "$build"/bin/scene-preview; do
    [ -x "$binary" ] || continue
    # llvm-cov takes its first binary bare, the others after -object.
    objects+=(${objects[0]:+-object} "$binary")
done

# llvm-cov's table, cut to the file names and the line and branch columns. Inline
# functions that a binary never uses carry no counts there, which llvm-cov calls
# mismatched data: it is not.
report() {
    llvm-cov report "${objects[@]}" -instr-profile="$1" "${files[@]}" 2>/dev/null |
        awk '/^(mesh|formats|tools|TOTAL)/ {
            printf "  %-32s lines %7s (%4d of %4d missed)   branches %7s (%3d of %3d missed)\n",
                $1, $(NF - 3), $(NF - 4), $(NF - 5), $NF, $(NF - 1), $(NF - 2) }'
}
echo "coverage of the readers by the corpora in $corpora:"
report "$profiles/corpora.profdata"
echo "by the corpora and the unit and gl tests:"
report "$profiles/all.profdata"

# Every line with code that no run reached, with its text.
echo "lines that neither reaches:"
llvm-cov export "${objects[@]}" -instr-profile="$profiles/all.profdata" -format=lcov \
    "${files[@]}" 2>/dev/null |
    awk -F'[:,]' '/^SF:/ { file = substr($0, 4) } /^DA:/ && $3 == 0 { print file ":" $2 }' |
    sort -u -t: -k1,1 -k2,2n |
    while IFS=: read -r file line; do
        printf '  %s:%s: %s\n' "${file#"$PWD"/}" "$line" "$(sed -n "${line}p" "$file" | sed 's/^ *//')"
    done
echo "(README, For developers: why no input reaches them)"
