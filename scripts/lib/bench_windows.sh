#!/usr/bin/env bash
# The Windows build's frame rate under Wine against the native build's, in one run on
# this machine: both programs run on a private Xvfb (1024 x 768, llvmpipe), one after
# the other, turn by turn; a run counts the rates its caption reports (every 256
# frames). Prints both medians and the median of the turns' ratios. Needs build/ and
# build-windows/ made.
# Usage: scripts/lib/bench_windows.sh [seconds per run, default 10] [turns, default 4]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-10}
turns=${2:-4}
warm_up=3

source scripts/lib/wine_prefix.sh
scripts/lib/apt_install.sh xvfb xauth xdotool wine wine64 >&2
work=$(mktemp -d)
server=""
program=""
cleanup() {
    [ -z "$program" ] || kill -9 "$program" 2>/dev/null || true
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    wine_prefix_stop
    rm -rf "$work"
}
trap cleanup EXIT

export GALLIUM_DRIVER=llvmpipe
wine_prefix_start "$work"

# A display number nobody holds.
display=200
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
server=$!
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.05
done
export DISPLAY=:$display

# Runs one program for the given time and prints the rates of its reports, one a line.
rates_of() {
    "$@" >/dev/null 2>&1 &
    program=$!
    local window="" start=$SECONDS
    while [ -z "$window" ] && [ $((SECONDS - start)) -lt 60 ]; do
        window=$(xdotool search --all --pid "$program" --name '^(scene|Scene )' 2>/dev/null | head -1 || true)
        sleep 0.1
    done
    [ -n "$window" ] || { echo "bench_windows: no window for $*" >&2; return 1; }
    sleep "$warm_up"
    local end=$((SECONDS + seconds)) last="" caption
    while [ $SECONDS -lt $end ]; do
        caption=$(xdotool getwindowname "$window" 2>/dev/null || true)
        if [ "$caption" != "$last" ] && [[ "$caption" =~ fps=([0-9]+)$ ]]; then
            echo "${BASH_REMATCH[1]}"
        fi
        last=$caption
        sleep 0.05
    done
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    program=""
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

unpacked=$work/scene
mkdir -p "$unpacked"
unzip -q build-windows/scene-windows-x64.zip -d "$unpacked"
# Each turn runs both, in alternating order, and gives one ratio of their medians: a
# change in the machine's load then weighs on both sides of a ratio alike.
: >"$work/native"
: >"$work/wine"
: >"$work/ratios"
for turn in $(seq "$turns"); do
    if [ $((turn % 2)) -eq 1 ]; then
        rates_of build/bin/scene >"$work/native.turn"
        rates_of wine "$unpacked/scene.exe" >"$work/wine.turn"
    else
        rates_of wine "$unpacked/scene.exe" >"$work/wine.turn"
        rates_of build/bin/scene >"$work/native.turn"
    fi
    cat "$work/native.turn" >>"$work/native"
    cat "$work/wine.turn" >>"$work/wine"
    awk -v w="$(median <"$work/wine.turn")" -v n="$(median <"$work/native.turn")" \
        'BEGIN { if (n > 0) printf "%.4f\n", w / n }' >>"$work/ratios"
done
native=$(median <"$work/native")
windows=$(median <"$work/wine")
ratio=$(median <"$work/ratios")
echo "native build: median $native fps of $(wc -l <"$work/native") reports"
echo "Windows build under Wine: median $windows fps of $(wc -l <"$work/wine") reports"
printf "Wine/native frame rate ratio: %.2f, the median of %d turns (%s) (aim: at least 0.8)\n" \
    "$ratio" "$(wc -l <"$work/ratios")" "$(sort -n "$work/ratios" | tr '\n' ' ' | sed 's/ $//')"
