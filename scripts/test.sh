#!/usr/bin/env bash
# Sets up and builds like scripts/run.sh, then runs every test tier: unit, gl, e2e,
# display and wayland on the normal build, the Debian package, unit and gl again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzzer for a bounded time
# (SCENE_FUZZ_SECONDS, default 60), and the browser build's unit tests under node and
# its page in headless Chromium. Ends with one line that adds up all tiers.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1

jobs=$(nproc)
# Each e2e test runs the real program with a software rasteriser beside its own X
# server; on a small machine they run one at a time so that frame rates stay real.
e2e_jobs=$((jobs / 3))
[ "$e2e_jobs" -ge 1 ] || e2e_jobs=1
[ "$e2e_jobs" -le 4 ] || e2e_jobs=4
passed=0
failed=0
status=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT

export GALLIUM_DRIVER=llvmpipe
# Mesa and LLVM keep a few allocations until exit that are theirs, not ours.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Runs ctest and adds its counts to the totals.
run_ctest() {
    local title=$1
    shift
    echo "== $title"
    ctest "$@" --output-on-failure 2>&1 | tee "$log"
    local result=${PIPESTATUS[0]}
    local line
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
    if [ -n "$line" ]; then
        local total bad
        total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
        bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
        passed=$((passed + total - bad))
        failed=$((failed + bad))
    fi
    if [ "$result" -ne 0 ]; then
        status=1
        [ -n "$line" ] || failed=$((failed + 1))
    fi
}

run_ctest "unit and gl" --test-dir build -L 'unit|gl' -j "$jobs"
run_ctest "e2e" --test-dir build -L e2e -j "$e2e_jobs" --timeout 600
# The display tier: the program on private Xorg servers (dummy driver, real modes),
# with and without window managers; as many at a time as the e2e tier.
run_ctest "display" --test-dir build -L display -j "$e2e_jobs" --timeout 300
# The program as a native Wayland client of sway (headless, no X server) and of weston
# (inside a private Xvfb); as root, sway and the program run as nobody. The tier brings
# the compositors and their screenshot, key and command tools.
if scripts/lib/apt_install.sh sway grim wtype jq weston fonts-dejavu-core; then
    run_ctest "wayland" --test-dir build -L wayland -j "$e2e_jobs" --timeout 300
else
    status=1
    failed=$((failed + 1))
fi

# The Debian package: made by scripts/package.sh, then checked (contents, lintian,
# desktop-file-validate, appstreamcli) and run unpacked by build/'s package tests.
echo "== package build"
if scripts/lib/apt_install.sh lintian desktop-file-utils appstream man-db && scripts/package.sh; then
    run_ctest "package" --test-dir build -L package --timeout 300
else
    status=1
    failed=$((failed + 1))
fi

# --- Windows tier ----------------------------------------------------------------------
# The Windows build, made here and run under Wine in a private prefix: the cross-built
# unit tests through CTest's emulator, then the zip's end-to-end test (label windows,
# one test at a time, each on its own Xvfb).
echo "== windows build"
if scripts/build-windows.sh --all; then
    wine_home=$(mktemp -d)
    export WINEPREFIX=$wine_home/prefix WINEDEBUG=-all SDL_AUDIODRIVER=dummy
    # No Mono or Gecko: Wine would offer to download them.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    wineboot -i >/dev/null 2>&1 && wineserver -w
    # Without a window manager Wine draws the frames itself.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    wineserver -w
    # One server and its helper processes (services, devices) for the prefix before
    # the tests start side by side: else each would start its own, and helpers started
    # by a test would hold CTest's output open until the server ends.
    wineserver -p30
    wine cmd /c exit >/dev/null 2>&1
    run_ctest "windows unit under Wine" --test-dir build-windows -L unit -j "$jobs"
    # Its helpers have no display; the zip's tests start Wine afresh on theirs.
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    SCENE_WINDOWS_ZIP=$PWD/build-windows/scene-windows-x64.zip \
        run_ctest "windows zip under Wine" --test-dir build -L windows --timeout 300
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    unset WINEPREFIX WINEDEBUG SDL_AUDIODRIVER WINEDLLOVERRIDES
    rm -rf "$wine_home"
else
    status=1
    failed=$((failed + 1))
fi
# --- end Windows tier ------------------------------------------------------------------

# --- web tier ---------------------------------------------------------------------------
# The browser build (scripts/build-web.sh): its unit tests under node, then the page in
# headless Chromium, a few at a time since each draws with a software rasteriser.
echo "== web build"
if scripts/build-web.sh && scripts/lib/web_page_tools.sh; then
    export NODE_PATH=/usr/share/nodejs
    run_ctest "web: unit under node" --test-dir build-web/wasm -L unit -j "$jobs"
    run_ctest "web: the page in headless Chromium" --test-dir build-web/wasm -L web -j "$e2e_jobs"
else
    status=1
    failed=$((failed + 1))
fi
# --- end web tier -----------------------------------------------------------------------

echo "== sanitizer build"
if [ ! -f build-asan/CMakeCache.txt ]; then
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCENE_SANITIZE=ON \
        -DSCENE_BUILD_BENCH=OFF >/dev/null || status=1
fi
if cmake --build build-asan; then
    run_ctest "unit and gl under ASan+UBSan" --test-dir build-asan -L 'unit|gl' -j "$jobs"
else
    status=1
    failed=$((failed + 1))
fi

echo "== fuzzers"
if [ ! -f build-fuzz/CMakeCache.txt ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DSCENE_FUZZ=ON -DSCENE_BUILD_TESTS=OFF -DSCENE_BUILD_BENCH=OFF -DSCENE_BUILD_TOOLS=OFF \
        >/dev/null || status=1
fi
if cmake --build build-fuzz && scripts/fuzz.sh "${SCENE_FUZZ_SECONDS:-60}" build-fuzz; then
    passed=$((passed + 1))
else
    status=1
    failed=$((failed + 1))
fi

echo
echo "all tiers: $passed passed, $failed failed"
exit $status
