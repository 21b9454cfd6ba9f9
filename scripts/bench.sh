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
