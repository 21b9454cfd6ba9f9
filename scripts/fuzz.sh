#!/usr/bin/env bash
# Runs every fuzzer of a fuzz build (default build-fuzz/) for a bounded time each,
# all at once, seeded from tests/fuzz/corpus/<name>/. Fails when any of them finds
# something. Usage: scripts/fuzz.sh [seconds] [build directory]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build-fuzz}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pids=()
names=()
for fuzzer in "$build"/fuzz/fuzz_*; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    name=${name#fuzz_}
    mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
    seeds=tests/fuzz/corpus/$name
    # The report's fuzzer reads the same files as the reader's.
    [ "$name" = mesh_report ] && seeds=tests/fuzz/corpus/mesh_reader
    [ -d "$seeds" ] || seeds=""
    # The reader's cost grows with an input's lines, and nothing it decides needs more
    # than 2 kB (counts reach the record limit in a few bytes; long lines have their own
    # fuzzer): inputs capped there reach the same code a third faster. The report keeps
    # libFuzzer's limit, since its thousand-note limits need over a thousand lines.
    limit=()
    [ "$name" = mesh_reader ] && limit=(-max_len=2048)
    # Open Asset Import leaks on some damaged models (its PLY reader on a face list cut
    # short), which is its own and harmless to a tool that reads one model and ends:
    # the converter's fuzzer looks for crashes and broken figures, not for those.
    leaks=1
    [ "$name" = convert_model ] && leaks=0 && limit=(-detect_leaks=0)
    # The program never frees its mesh arrays by design; the fuzzers release them.
    # libFuzzer's bookkeeping of the 100 rarest features (its default) costs the mesh
    # fuzzer more than reading its inputs once the corpus has grown; 20 halve the cost.
    (cd "$work/$name" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=$leaks" \
        "$OLDPWD/$fuzzer" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -entropic_number_of_rarest_features=20 "${limit[@]}" \
        -artifact_prefix="$work/$name/artifacts/" \
        "$work/$name/corpus" ${seeds:+"$OLDPWD/$seeds"} >"$work/$name/log" 2>&1) &
    pids+=($!)
    names+=("$name")
done
if [ ${#pids[@]} -eq 0 ]; then
    echo "fuzz: no fuzzers in $build/fuzz" >&2
    exit 1
fi

failed=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        # "Done N runs in S second(s)": the rate is what an hour of fuzzing is worth.
        done_line=$(grep -E '^Done [0-9]+ runs' "$work/${names[$i]}/log" || true)
        if [ -n "$done_line" ]; then
            read -r runs run_seconds < <(sed -E 's/^Done ([0-9]+) runs in ([0-9]+) second.*/\1 \2/' <<<"$done_line")
            echo "fuzz ${names[$i]}: $runs inputs in $run_seconds s, $((runs / (run_seconds > 0 ? run_seconds : 1))) inputs/s"
        else
            echo "fuzz ${names[$i]}: done"
        fi
    else
        echo "fuzz ${names[$i]}: FAILED" >&2
        tail -40 "$work/${names[$i]}/log" >&2
        mkdir -p fuzz-artifacts
        cp -r "$work/${names[$i]}/artifacts" "fuzz-artifacts/${names[$i]}" || true
        failed=1
    fi
done
exit $failed
