#!/usr/bin/env bash
# The emulator that the Windows build's tests run under: wine, started again when it
# ended at once having printed nothing. Now and then, with a dozen programs starting side
# by side in one prefix, wine ends with a failure before the program has started; every
# test program of ours prints before it can fail (Google Test names the test it runs), and
# one that really fails in silence fails the same way three times.
set -u
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
notes=""
for attempt in 1 2 3; do
    wine "$@" >"$out" 2>"$err"
    status=$?
    if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ]; then
        break
    fi
    notes+="wine_run: wine ended with status $status before the program printed anything (attempt $attempt)"$'\n'
done
cat "$out"
cat "$err" >&2
printf '%s' "$notes" >&2
exit "$status"
