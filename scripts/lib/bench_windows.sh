#!/usr/bin/env bash
# The Windows build's frame rate under Wine against the native build's, in one run on
# this machine: both programs run on a private Xvfb (1024 x 768, llvmpipe), turn by
# turn, each over whole 30-s cycles from a scene reset (scripts/lib/scene_runs.sh).
# scene.exe cannot set up the heap of the glibc that Wine runs on, as the native
# program does its own; so it is compared started as the README says, with glibc's
# trim threshold raised through GLIBC_TUNABLES, and then without it, to show what the
# tunable gives. Prints the medians and the median of the turns' ratios. Needs build/
# and build-windows/ made.
# Usage: scripts/lib/bench_windows.sh [turns, default 5] [cycles per run, default 1]
set -euo pipefail
cd "$(dirname "$0")/../.."
turns=${1:-5}
cycles=${2:-1}

source scripts/lib/wine_prefix.sh
source scripts/lib/scene_runs.sh
scripts/lib/apt_install.sh xvfb xauth xdotool x11-utils wine wine64 unzip >&2
work=$(mktemp -d)
cleanup() {
    runs_stop
    wine_prefix_stop
    rm -rf "$work"
}
trap cleanup EXIT

export GALLIUM_DRIVER=llvmpipe
wine_prefix_start "$work"
runs_start_xvfb "$work"

unpacked=$work/scene
mkdir -p "$unpacked"
unzip -q build-windows/scene-windows-x64.zip -d "$unpacked"
tunable=glibc.malloc.trim_threshold=268435456

native() { exec build/bin/scene; }
wine_tuned() { GLIBC_TUNABLES=$tunable exec wine "$unpacked/scene.exe"; }
wine_plain() { exec wine "$unpacked/scene.exe"; }

runs_compare "native build" native "Windows build under Wine (GLIBC_TUNABLES=$tunable)" \
    wine_tuned "$turns" "$cycles"
echo "(aim: at least 0.95)"
runs_compare "Windows build under Wine" wine_plain \
    "Windows build under Wine (GLIBC_TUNABLES=$tunable)" wine_tuned "$turns" "$cycles"
