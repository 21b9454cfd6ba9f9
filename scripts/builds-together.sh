#!/usr/bin/env bash
# Starts scripts/build-web.sh and scripts/build-windows.sh at the same moment on one
# private, empty cache (or on SCENE_CACHE when it is set), each into a folder of its own,
# and fails unless both succeed: they share the Debian source of SDL2, built once, and
# each builds its own SDL2. Then runs both again at once, which must take nothing from
# outside the cache. Prints how long each round took.
# Usage: scripts/builds-together.sh [output folder]  (default build-together)
set -uo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-together}
mkdir -p "$out"
out=$(cd "$out" && pwd)
private=""
if [ -z "${SCENE_CACHE:-}" ]; then
    private=$(mktemp -d)
    export SCENE_CACHE=$private
fi
trap '[ -z "$private" ] || rm -rf "$private"' EXIT

round() {
    local name=$1 start=$SECONDS web windows result=0
    SCENE_OUT=$out/web scripts/build-web.sh >"$out/web-$name.log" 2>&1 &
    web=$!
    SCENE_OUT=$out/windows scripts/build-windows.sh >"$out/windows-$name.log" 2>&1 &
    windows=$!
    wait "$web" || { echo "builds-together: build-web.sh failed ($name round):" >&2
        tail -30 "$out/web-$name.log" >&2; result=1; }
    wait "$windows" || { echo "builds-together: build-windows.sh failed ($name round):" >&2
        tail -30 "$out/windows-$name.log" >&2; result=1; }
    echo "builds-together: $name round $((SECONDS - start)) s"
    return "$result"
}

round first || exit 1
# The second round finds everything in the cache: none of it is built again.
round second || exit 1
if grep -l "cache: building" "$out/web-second.log" "$out/windows-second.log"; then
    echo "builds-together: the second round built a cache entry again" >&2
    exit 1
fi
echo "builds-together: both builds succeeded together, twice"
