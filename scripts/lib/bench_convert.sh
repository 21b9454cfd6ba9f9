#!/usr/bin/env bash
# scene-convert on a generated glTF of 1,000,000 triangles (one part, so that it is also
# simplified to fit a mesh file): the seconds it takes and its peak memory, as
# /usr/bin/time -v measures them, the median of three turns.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bin/convert_model_generate "$work"
for turn in 1 2 3; do
    /usr/bin/time -v build/bin/scene-convert --fit "$work/model.gltf" "$work/six$turn" \
        >"$work/out$turn" 2>"$work/time$turn"
done
grep -h "simplified" "$work/out1"
for turn in 1 2 3; do
    awk -F': ' '/Elapsed \(wall clock\)/ { split($2, t, ":"); s = t[1] * 60 + t[2] }
                /Maximum resident set size/ { kb = $2 }
                END { printf "%.2f %d\n", s, kb }' "$work/time$turn"
done | sort -n | awk 'NR == 2 { printf "1,000,000 triangles converted in %.2f s, peak memory %.0f MB (median of three)\n", $1, $2 / 1024 }'
