#!/usr/bin/env bash
# The Blender add-on's live preview, from the end of an edit to the new figure in
# scene-preview: Blender with its window on a private Xvfb server moves the hair TURNS
# times (bench/live_preview_bench.py); each move is timed to the line where scene-preview
# reports the hair's new box, which it prints as it swaps the new figure in, right before
# the frame that draws it. Both clocks are CLOCK_MONOTONIC. Prints each move's share
# (Blender telling of the change, the quiet before the export, the export to its rename,
# the preview's take) and the median, least and most of the whole, with the load average.
# Usage: scripts/lib/bench_live_preview.sh [TURNS] (20 by default). Needs build/ with the
# add-on staged (scripts/setup.sh) and Blender; SCENE_FIGURE_DIR names another staged
# add-on folder (one beside build/bin, to compare two versions).
set -euo pipefail
cd "$(dirname "$0")/../.."
turns=${1:-20}
work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
display=":$(cat "$work/display")"

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
# Every line of Blender's output and scene-preview's (which shares it), stamped on
# arrival with the monotonic clock; Blender's Python sees the same clock.
stamp='
import sys, time
raw = sys.stdin.buffer.raw
while True:
    line = raw.readline()
    if not line:
        break
    sys.stdout.write("%.6f %s" % (time.monotonic(), line.decode("utf-8", "replace")))
    sys.stdout.flush()
'
DISPLAY=$display SCENE_FIGURE_DIR=${SCENE_FIGURE_DIR:-$PWD/build/blender_add_on} BLENDER_USER_SCRIPTS=$work/scripts \
    timeout 600 blender --factory-startup --window-geometry 0 0 640 480 \
    --python bench/live_preview_bench.py -- "$work/moves" build/bin "$work/live" "$turns" \
    2>&1 | python3 -c "$stamp" >"$work/output"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
grep -m1 "live preview:" "$work/output" | cut -d' ' -f2- || true
if ! grep -q "^end: done" "$work/moves" 2>/dev/null; then
    echo "the run did not finish: $(tail -1 "$work/moves" 2>/dev/null)"
    tail -20 "$work/output"
    exit 1
fi

awk '
    FNR == NR {
        if ($1 == "move") {
            n++; move[n] = $2; changed[n] = $4; exported[n] = $6; renamed[n] = $8; ended[n] = $10
            box[n] = $12 " " $13 " " $14 " " $15
        } else if ($1 == "missed") missed++
        next
    }
    {
        # The first report of each move box after the move.
        for (i = 1; i <= n; i++)
            if (!(i in shown) && $1 > move[i] && index($0, box[i])) shown[i] = $1
    }
    END {
        printf "%4s %8s %8s %8s %8s %8s %8s\n", "move", "told", "quiet", "export", "preview",
            "verdict", "total"
        for (i = 1; i <= n; i++) {
            if (!(i in shown)) { unseen++; continue }
            total = shown[i] - move[i]
            printf "%4d %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f\n", i, changed[i] - move[i],
                exported[i] - changed[i], renamed[i] - exported[i], shown[i] - renamed[i],
                ended[i] - renamed[i], total
            print total > "'"$work/totals"'"
        }
        printf "(told: Blender tells of the change; quiet: to the export'"'"'s start; export: to its rename;\n"
        printf " preview: the rename to the report; verdict: scene-check after the rename, beside the preview)\n"
        if (missed + unseen) printf "%d move(s) never exported, %d never reported by the preview\n", missed, unseen
    }' "$work/moves" "$work/output"
sort -n "$work/totals" | awk '{ t[NR] = $1 } END {
    if (NR == 0) exit 1
    m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "from the end of an edit to the new figure: median %.3f s, least %.3f s, most %.3f s (%d moves)\n",
        m, t[1], t[NR], NR }'
