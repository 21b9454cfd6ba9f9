#!/usr/bin/env bash
# Builds and runs every benchmark program on the headless host.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export GALLIUM_DRIVER=llvmpipe
for bench in build/bin/bench_*; do
    echo "== $(basename "$bench")"
    "$bench" "$@"
done

# --- the heap ---------------------------------------------------------------------------
# A frame and its bare draw (the same draws from prepared arrays), with the program's
# heap set-up and with glibc's defaults: mallopt holds for the whole process, so each
# setting is a run of its own. Any malloc tunable makes the program leave glibc's heap
# alone; perturb=0 is glibc's default value.
echo "== the heap: the frame and the bare draw, with the program's set-up and glibc's defaults"
heap_runs=$(mktemp -d)
trap 'rm -rf "$heap_runs"' EXIT
build/bin/bench_crowd_bench --benchmark_filter='BM_(DefaultScene|MaximalMeshes)' \
    --benchmark_format=csv >"$heap_runs/program" 2>/dev/null
GLIBC_TUNABLES=glibc.malloc.perturb=0 build/bin/bench_crowd_bench \
    --benchmark_filter='BM_(DefaultScene|MaximalMeshes)' --benchmark_format=csv \
    >"$heap_runs/defaults" 2>/dev/null
awk -F, '
    FNR == 1 { heap = FILENAME ~ /program$/ ? "the program'"'"'s heap," : "glibc'"'"'s defaults," }
    /^name,/ { for (i = 1; i <= NF; i++) column[$i] = i; next }
    /^"BM_/ {
        scene = $1 ~ /Maximal/ ? "three maximal meshes" : "the default figure"
        full = $column["\"full_us\""]; bare = $column["\"bare_us\""]
        printf "%-22s %-22s frame %9.1f us, bare draw %9.1f us, frame/bare %.3f\n",
            heap, scene ",", full, bare, full / bare
        if (FILENAME ~ /program$/) { tuned[scene] = full; tunedBare[scene] = bare }
        else if (scene in tuned)
            printf "%-45s the program'"'"'s heap makes the frame %.2f x, the bare draw %.2f x as fast\n",
                scene ":", full / tuned[scene], bare / tunedBare[scene]
    }' "$heap_runs/program" "$heap_runs/defaults"
# The real program on Xvfb: whole cycles against the tunable, and system calls a frame.
scripts/lib/bench_heap.sh
# --- end the heap -----------------------------------------------------------------------

# --- scene-convert ----------------------------------------------------------------------
echo "== scene-convert: a glTF of 1,000,000 triangles"
scripts/lib/bench_convert.sh
# --- end scene-convert ------------------------------------------------------------------

# --- Windows build under Wine ----------------------------------------------------------
# Its frame rate against the native build's, both on private Xvfb servers, as a ratio.
echo "== Windows build under Wine against the native build"
scripts/build-windows.sh >/dev/null
scripts/lib/bench_windows.sh
# --- end Windows build under Wine ------------------------------------------------------

# --- web ------------------------------------------------------------------------------
# The browser build: its download (gzip-compressed, all files), the time from opening
# the page to its first frame, and its frame rate, as headless Chromium saw them. Aims:
# at most 600 kB and at most 1 s.
echo "== web page"
scripts/build-web.sh >/dev/null
scripts/lib/web_page_tools.sh
node tests/web/page_test.mjs bench build-web/site build-web/wasm/site-without-pictures
# --- end web --------------------------------------------------------------------------
