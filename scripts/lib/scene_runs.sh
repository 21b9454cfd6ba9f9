#!/usr/bin/env bash
# Runs of a real scene program on a private Xvfb, read from outside through its caption,
# for the benchmarks: sourced by scripts/lib/bench_windows.sh and scripts/lib/bench_heap.sh.
#
# The frame rate swings about 5 x through the scene's 30-s cycle (about 300 fps while
# the figures fall in from above, 60-70 once they are in view), so two programs are
# compared over whole cycles that begin at a scene reset, never over windows of time.
# The reset is found from the caption: a report comes every 256 frames counted from the
# last reset and gives the rate of those 256 frames, so the first report of a run
# (which starts with a reset) dates the reset, and the later resets follow 30 s apart
# (each late by at most one frame, and the first report after one comes only 256
# frames later, so a report is never placed in the wrong cycle). A cycle's frames are
# its reports' 256 each, and for its tail after the last report (fewer than 256 frames,
# in view) that report's rate. The first cycle counts too: it begins at the program's
# first frame, after start-up, and its shaders compile within a few frames; runs that
# short keep the two programs of a turn close in time, so that the machine's load
# changes little between them.
#
# The program to run is a shell function that execs it (so that its process is the
# one started): runs_cycle_rate FUNCTION CYCLES, runs_compare NAME_A FUNCTION_A NAME_B
# FUNCTION_B TURNS CYCLES, runs_heap_calls FUNCTION SECONDS.
# Needs: runs_start_xvfb FOLDER first (and runs_stop at the end); xdotool, xprop.

runs_work=""
runs_xvfb=""
runs_program=""
runs_spy=""

# A private Xvfb on a free display number (it picks one and tells it on -displayfd).
runs_start_xvfb() {
    runs_work=$1
    : >"$runs_work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$runs_work/display" \
        >"$runs_work/xvfb.log" 2>&1 &
    runs_xvfb=$!
    local _
    for _ in $(seq 200); do
        [ -s "$runs_work/display" ] && break
        sleep 0.05
    done
    [ -s "$runs_work/display" ] || { echo "scene_runs: Xvfb did not start" >&2; return 1; }
    export DISPLAY=:$(head -1 "$runs_work/display")
}

runs_stop_program() {
    [ -z "$runs_spy" ] || kill "$runs_spy" 2>/dev/null || true
    if [ -n "$runs_program" ]; then
        kill "$runs_program" 2>/dev/null || true
        local _
        for _ in $(seq 40); do
            kill -0 "$runs_program" 2>/dev/null || break
            sleep 0.05
        done
        kill -9 "$runs_program" 2>/dev/null || true
        wait "$runs_program" 2>/dev/null || true
    fi
    runs_spy=""
    runs_program=""
}

runs_stop() {
    runs_stop_program
    [ -z "$runs_xvfb" ] || kill "$runs_xvfb" 2>/dev/null || true
    runs_xvfb=""
}

# Starts the program and writes its reports to FILE as they come, one a line: the
# time they came (seconds) and the rate they give. Sets runs_program.
runs_start_program() {
    local program=$1 file=$2
    "$program" >/dev/null 2>&1 &
    runs_program=$!
    local window="" start=$SECONDS
    while [ -z "$window" ] && [ $((SECONDS - start)) -lt 60 ]; do
        window=$(xdotool search --all --pid "$runs_program" --name '^(scene|Scene )' 2>/dev/null |
            head -1 || true)
        [ -n "$window" ] || sleep 0.05
    done
    [ -n "$window" ] || { echo "scene_runs: no window for $program" >&2; return 1; }
    : >"$file"
    # Event-driven: xprop prints the caption each time it is set.
    xprop -id "$window" -spy _NET_WM_NAME 2>/dev/null | while IFS= read -r line; do
        [[ "$line" =~ fps=([0-9]+)\"$ ]] && echo "$EPOCHREALTIME ${BASH_REMATCH[1]}"
    done >>"$file" &
    runs_spy=$!
}

# Waits until the reports in FILE reach the given time after the first reset (seconds).
runs_wait_for() {
    local file=$1 seconds=$2 start=$SECONDS
    while [ $((SECONDS - start)) -lt $((seconds + 60)) ]; do
        if [ -s "$file" ]; then
            local now first
            read -r first _ <"$file"
            now=$EPOCHREALTIME
            awk -v n="$now" -v f="$first" -v s="$seconds" 'BEGIN { exit !(n - f >= s) }' && return 0
        fi
        sleep 0.2
    done
    echo "scene_runs: no reports from the program" >&2
    return 1
}

# The mean frame rate of the first CYCLES whole cycles in a file of reports.
runs_rate_of_reports() {
    awk -v cycles="$2" '
        { t[NR] = $1; r[NR] = $2 + 0.5 }   # the reported rates are rounded down
        END {
            if (NR == 0) { print 0; exit }
            reset = t[1] - 256 / r[1]
            for (i = 1; i <= NR; i++) {
                k = int((t[i] - reset - 0.25) / 30)
                if (k >= cycles) continue
                reports[k]++; covered[k] += 256 / r[i]; last[k] = r[i]
            }
            frames = 0
            for (k = 0; k < cycles; k++) {
                if (!reports[k]) { print 0; exit }
                tail = 30 - covered[k]
                frames += 256 * reports[k] + (tail > 0 ? tail * last[k] : 0)
            }
            printf "%.2f\n", frames / (30 * cycles)
        }' "$1"
}

# Runs the program for CYCLES whole cycles and prints their mean rate.
runs_cycle_rate() {
    local program=$1 cycles=$2 file=$runs_work/reports
    trap runs_stop_program EXIT
    runs_start_program "$program" "$file" || return 1
    runs_wait_for "$file" $((30 * cycles + 1)) || { runs_stop_program; return 1; }
    runs_stop_program
    runs_rate_of_reports "$file" "$cycles"
}

# The number of reports in FILE.
runs_reports_in() {
    wc -l <"$1"
}

# Waits for the next report after the COUNT already in FILE.
runs_next_report() {
    local file=$1 count=$2 start=$SECONDS
    while [ "$(runs_reports_in "$file")" -le "$count" ]; do
        [ $((SECONDS - start)) -lt 120 ] || return 1
        sleep 0.01
    done
}

# The heap's system calls a frame in steady running, the figures in view: strace
# counts brk, mmap, munmap and madvise in every thread from one report to the first
# report at least SECONDS later, which frames those 256 frames at a time. strace slows
# the program down, but not what a frame calls. Prints "CALLS FRAMES BRK MMAP MUNMAP
# MADVISE PEAK RESIDENT", the last two the peak and current resident memory (kB).
runs_heap_calls() {
    local program=$1 seconds=$2 file=$runs_work/reports counts=$runs_work/strace
    trap runs_stop_program EXIT
    runs_start_program "$program" "$file" || return 1
    runs_wait_for "$file" 12 || return 1
    local first start tracer
    first=$(runs_reports_in "$file")
    runs_next_report "$file" "$first" || return 1
    start=$EPOCHREALTIME
    strace -f -c -e trace=brk,mmap,munmap,madvise -o "$counts" -p "$runs_program" 2>/dev/null &
    tracer=$!
    local count=$((first + 1))
    while :; do
        runs_next_report "$file" "$count" || return 1
        count=$((count + 1))
        awk -v n="$EPOCHREALTIME" -v s="$start" -v w="$seconds" 'BEGIN { exit !(n - s >= w) }' && break
    done
    kill -INT "$tracer"
    wait "$tracer" 2>/dev/null || true
    local resident
    resident=$(awk '/^Vm(RSS|HWM):/ { printf "%s ", $2 }' "/proc/$runs_program/status")
    runs_stop_program
    awk -v frames=$((256 * (count - first - 1))) -v resident="$resident" '
        $NF ~ /^(brk|mmap|munmap|madvise)$/ { n[$NF] = $4; total += $4 }
        END { printf "%d %d %d %d %d %d %s\n", total, frames, n["brk"], n["mmap"], n["munmap"], n["madvise"], resident }' \
        "$counts"
}

median() {
    sort -n | awk 'NF { v[++n] = $1 }
        END { if (n == 0) print 0; else if (n % 2) print v[(n + 1) / 2]; else print (v[n / 2] + v[n / 2 + 1]) / 2 }'
}

# Runs A and B in turn, in alternating order so that a change in the machine's load
# weighs on both sides alike; each turn gives the ratio B/A of their cycle rates.
# Prints each side's median rate and the median ratio.
runs_compare() {
    local name_a=$1 program_a=$2 name_b=$3 program_b=$4 turns=$5 cycles=$6
    local turn a b rates_a="" rates_b="" ratios=""
    for turn in $(seq "$turns"); do
        if [ $((turn % 2)) -eq 1 ]; then
            a=$(runs_cycle_rate "$program_a" "$cycles") || return 1
            b=$(runs_cycle_rate "$program_b" "$cycles") || return 1
        else
            b=$(runs_cycle_rate "$program_b" "$cycles") || return 1
            a=$(runs_cycle_rate "$program_a" "$cycles") || return 1
        fi
        rates_a+="$a"$'\n'
        rates_b+="$b"$'\n'
        ratios+=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", (a > 0 ? b / a : 0) }')$'\n'
    done
    echo "$name_a: median $(median <<<"$rates_a") fps over whole cycles ($(echo $rates_a))"
    echo "$name_b: median $(median <<<"$rates_b") fps over whole cycles ($(echo $rates_b))"
    runs_ratio=$(median <<<"$ratios")
    printf "%s/%s frame rate ratio: %.3f, the median of %d turns of %d cycles (%s)\n" \
        "$name_b" "$name_a" "$runs_ratio" "$turns" "$cycles" "$(sort -n <<<"$ratios" | tr '\n' ' ' | sed 's/ *$//')"
}
