#!/usr/bin/env bash
# The cache routine of scripts/lib/cache.sh, on a private empty cache: builds of one
# entry started together build once and all use the result; a failed or stopped build
# leaves nothing that looks finished, and the next one builds again; another key is
# another entry. Prints one line for each check and fails on the first that does not hold.
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib/cache.sh"
SCENE_CACHE=$(mktemp -d)
export SCENE_CACHE
trap 'rm -rf "$SCENE_CACHE"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Counts its runs in $SCENE_CACHE/runs, takes a while, and leaves one file in its folder.
slow_build() {
    echo run >>"$SCENE_CACHE/runs"
    sleep 1
    echo "$1" >"${@: -1}/made"
}

# Four builds of one entry at once: one build, one folder, all four name it.
for i in 1 2 3 4; do
    cache_build thing 1.0 slow_build first >"$SCENE_CACHE/out$i" &
done
wait
[ "$(wc -l <"$SCENE_CACHE/runs")" -eq 1 ] || fail "four builds at once ran the build $(wc -l <"$SCENE_CACHE/runs") times"
for i in 1 2 3 4; do
    [ "$(cat "$SCENE_CACHE/out$i")" = "$SCENE_CACHE/thing-1.0" ] ||
        fail "build $i printed '$(cat "$SCENE_CACHE/out$i")'"
done
[ "$(cat "$SCENE_CACHE/thing-1.0/made")" = first ] || fail "the entry lacks what the build made"
echo "ok: builds started together build once and share the result"

# Another key builds anew, beside the first.
folder=$(cache_build thing 2.0 slow_build second) || fail "the second key did not build"
[ "$folder" = "$SCENE_CACHE/thing-2.0" ] && [ "$(cat "$folder/made")" = second ] &&
    [ "$(cat "$SCENE_CACHE/thing-1.0/made")" = first ] || fail "a second key disturbed the first"
echo "ok: another key is another entry"

# A failing build: an error, no entry; a build stopped halfway: no entry either; the next
# build of the same entry then succeeds in a clean folder.
broken_build() {
    echo half >"$1/made"
    return 3
}
if cache_build other 1 broken_build >/dev/null 2>&1; then
    fail "a failed build succeeded"
fi
[ ! -e "$SCENE_CACHE/other-1" ] || fail "a failed build left an entry"
stopped_build() {
    echo half >"$1/made"
    sleep 30
}
# In a process group of its own, stopped whole as Ctrl-C would stop it.
set -m
(cache_build other 1 stopped_build >/dev/null 2>&1) &
builder=$!
set +m
for _ in $(seq 50); do
    [ -f "$SCENE_CACHE/.building/other-1/out/made" ] && break
    sleep 0.1
done
kill -KILL -- "-$builder" 2>/dev/null
wait "$builder" 2>/dev/null
[ ! -e "$SCENE_CACHE/other-1" ] || fail "a stopped build left an entry"
clean_build() {
    [ ! -e "$1/made" ] || return 1
    echo whole >"$1/made"
}
folder=$(cache_build other 1 clean_build) && [ "$(cat "$folder/made")" = whole ] ||
    fail "the build after a failed and a stopped one did not start clean"
echo "ok: a failed or stopped build leaves no entry, and the next one starts clean"

if cache_build "../outside" 1 clean_build >/dev/null 2>&1; then
    fail "a name that leaves the cache folder was taken"
fi
echo "ok: names that are not plain folder names are refused"
