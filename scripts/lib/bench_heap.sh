#!/usr/bin/env bash
# The heap's set-up, seen from outside on the real program (build/bin/scene on a private
# Xvfb, 1024 x 768, llvmpipe): its frame rate over whole 30-s cycles against the same
# program started with glibc's trim threshold raised through GLIBC_TUNABLES (the
# program then leaves the heap as the tunable set it), turn by turn; then the heap's
# system calls a frame in steady running, with the program's set-up and with glibc's
# defaults. Needs build/ made.
# Usage: scripts/lib/bench_heap.sh [turns, default 5] [cycles per run, default 1]
set -euo pipefail
cd "$(dirname "$0")/../.."
turns=${1:-5}
cycles=${2:-1}

source scripts/lib/scene_runs.sh
scripts/lib/apt_install.sh xvfb xauth xdotool x11-utils strace >&2
work=$(mktemp -d)
cleanup() {
    runs_stop
    rm -rf "$work"
}
trap cleanup EXIT
export GALLIUM_DRIVER=llvmpipe
runs_start_xvfb "$work"

program() { exec build/bin/scene; }
tunable() { GLIBC_TUNABLES=glibc.malloc.trim_threshold=268435456 exec build/bin/scene; }
# Any malloc tunable makes the program leave glibc's heap alone; this one is set to its
# default value, so the heap is glibc's as it comes.
defaults() { GLIBC_TUNABLES=glibc.malloc.perturb=0 exec build/bin/scene; }

runs_compare "GLIBC_TUNABLES=glibc.malloc.trim_threshold=268435456" tunable \
    "the program's own heap set-up" program "$turns" "$cycles"
echo "(aim: at least 0.97)"

for side in program defaults; do
    read -r calls frames brk mmap munmap madvise peak resident < <(runs_heap_calls "$side" 4)
    name="the program's own heap set-up"
    [ "$side" = program ] || name="glibc's defaults"
    awk -v c="$calls" -v f="$frames" -v n="$name" -v b="$brk" -v m="$mmap" -v u="$munmap" \
        -v a="$madvise" -v p="$peak" -v r="$resident" 'BEGIN {
            printf "%s: %.2f heap system calls a frame (%d in %d frames: brk %d, mmap %d, munmap %d, madvise %d); resident %.1f MB, peak %.1f MB\n",
                n, (f > 0 ? c / f : 0), c, f, b, m, u, a, r / 1024, p / 1024 }'
done
echo "(aim: fewer than 1 a frame)"
