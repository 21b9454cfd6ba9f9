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

# --- Windows build under Wine ----------------------------------------------------------
# Its frame rate against the native build's, both on private Xvfb servers, as a ratio.
echo "== Windows build under Wine against the native build"
scripts/build-windows.sh >/dev/null
scripts/lib/bench_windows.sh
# --- end Windows build under Wine ------------------------------------------------------

# --- web ------------------------------------------------------------------------------
# The browser build: its download (gzip-compressed, all files), the time from opening
# the page to its first frame, and its frame rate, as headless Chromium saw them. Aims:
# at most 600 kB and at most 1 s.
echo "== web page"
scripts/build-web.sh >/dev/null
scripts/lib/web_page_tools.sh
node tests/web/page_test.mjs bench build-web/site build-web/wasm/site-without-pictures
# --- end web --------------------------------------------------------------------------
