#!/usr/bin/env bash
# How scene-convert's time and peak memory grow with the model, from 10,000 to 5,000,000
# triangles, as glTF and as OBJ, side by side with Open Asset Import's own `assimp info`
# (package assimp-utils) reading the same file in the same run: one turn each, as
# /usr/bin/time -v measures them. A line that grows more than tenfold from one size to
# the next, ten times as large, is worth a look.
#   scripts/lib/bench_convert_growth.sh [TRIANGLES...]
set -euo pipefail
cd "$(dirname "$0")/../.."
sizes=("$@")
[ "${#sizes[@]}" -gt 0 ] || sizes=(10000 100000 1000000 5000000)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
assimp=$(command -v assimp || true)
[ -n "$assimp" ] || echo "(assimp info is not installed: apt-get install assimp-utils)"

# seconds and megabytes of one command, from /usr/bin/time -v
measure() {
    local log=$work/time
    /usr/bin/time -v "$@" >"$work/out" 2>"$log" || true
    awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0
                                           for (i = 1; i <= n; i++) s = s * 60 + t[i] }
                /Maximum resident set size/ { kb = $2 }
                END { printf "%7.2f s %6.0f MB", s, kb / 1024 }' "$log"
}

printf "%10s %-5s %9s  %-20s %-20s\n" triangles form "file MB" "scene-convert" "assimp info"
for size in "${sizes[@]}"; do
    for form in gltf obj; do
        rm -rf "$work/model" "$work/six"
        mkdir "$work/model"
        build/bin/convert_model_generate "$work/model" "$size" "$form" >/dev/null
        model=$work/model/model.$form
        bytes=$(du -cb "$work/model" | tail -1 | cut -f1)
        ours=$(measure build/bin/scene-convert --time-limit 3600 "$model" "$work/six")
        theirs="-"
        if [ -n "$assimp" ]; then
            theirs=$(measure "$assimp" info "$model")
        fi
        printf "%10s %-5s %9.1f  %-20s %-20s\n" "$size" "$form" "$(echo "$bytes / 1048576" | bc -l)" \
            "$ours" "$theirs"
    done
done
