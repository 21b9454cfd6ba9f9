#!/usr/bin/env bash
# Sets up and builds like scripts/run.sh, then runs the test tiers: unit, gl, e2e,
# convert, display and wayland on the normal build, the Debian package, the Windows
# build under Wine, the browser build under node and in headless Chromium, the Blender
# add-on in Debian's Blender, unit and gl again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and each fuzzer for a bounded time
# (SCENE_FUZZ_SECONDS, default 60). Ends with one line that adds up the tiers run.
# Usage: scripts/test.sh [TIER...]   the tiers named (all when none is), in the order
#                                    of the list; each brings what it needs itself
#        scripts/test.sh --list      names the tiers
#
# Each tier is a function below; the list at the end runs them. A tier adds the counts
# of its ctest runs to the totals; a tier that fails before any of its tests ran (a
# build, an install) counts as one failed test.
set -uo pipefail
cd "$(dirname "$0")/.."

# The tiers, in the order they run, each with what it covers.
TIERS=(unit gl e2e convert display wayland package windows web blender sanitizers fuzzers)
declare -A ABOUT=(
    [unit]="the unit tests of the normal build"
    [gl]="whole frames in-process on the headless host's GL"
    [e2e]="the real program on Xvfb, against scene-capture's picture"
    [convert]="scene-convert on Debian's test models, also under ASan+UBSan"
    [display]="the program on private Xorg servers, with and without window managers"
    [wayland]="the program as a native client of sway and weston"
    [package]="the Debian package, checked and run as installed"
    [windows]="the Windows build under Wine: its unit tests and the zip"
    [web]="the browser build: unit tests under node, the page in headless Chromium"
    [blender]="the Blender add-on in Debian's Blender"
    [sanitizers]="unit and gl under AddressSanitizer and UndefinedBehaviorSanitizer"
    [fuzzers]="each fuzzer for SCENE_FUZZ_SECONDS (default 60)"
)
list_tiers() {
    local name
    for name in "${TIERS[@]}"; do
        printf '  %-11s %s\n' "$name" "${ABOUT[$name]}"
    done
}
declare -A wanted=()
case ${1:-} in
--list)
    list_tiers
    exit 0
    ;;
-h | --help)
    sed -n '2,/^#$/{/^#$/d;s/^# \{0,1\}//;p}' "$0"
    exit 0
    ;;
esac
for name in "$@"; do
    if [ -z "${ABOUT[$name]+set}" ]; then
        echo "test.sh: there is no tier '$name'; the tiers are:" >&2
        list_tiers >&2
        exit 2
    fi
    wanted[$name]=1
done
if [ $# -eq 0 ]; then
    for name in "${TIERS[@]}"; do
        wanted[$name]=1
    done
fi
# Whether the tier $1 was asked for.
wanted() {
    [ -n "${wanted[$1]:-}" ]
}

source scripts/lib/wine_prefix.sh
scripts/setup.sh || exit 1

jobs=$(nproc)
# Each e2e test runs the real program with a software rasteriser beside its own X
# server; on a small machine they run one at a time so that frame rates stay real.
e2e_jobs=$((jobs / 3))
[ "$e2e_jobs" -ge 1 ] || e2e_jobs=1
[ "$e2e_jobs" -le 4 ] || e2e_jobs=4
passed=0
failed=0
skipped=()
status=0
tests_ran=0
tier_title=""
log=$(mktemp)
trap 'rm -f "$log"' EXIT

export GALLIUM_DRIVER=llvmpipe
# Mesa and LLVM keep a few allocations until exit that are theirs, not ours.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Runs ctest and adds its counts to the totals; fails when ctest fails. A ctest run
# that ends without its summary line counts as one failed test.
run_ctest() {
    local title=$1
    shift
    [ "$title" = "$tier_title" ] || echo "== $title"
    tests_ran=1
    ctest "$@" --output-on-failure 2>&1 | tee "$log"
    local result=${PIPESTATUS[0]}
    # ctest lists what did not run as "  57 - Name (Skipped)": named again at the end.
    local name
    while read -r name; do
        skipped+=("$title: $name")
    done < <(sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/p' "$log")
    local line
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
    if [ -n "$line" ]; then
        local total bad
        total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
        bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
        passed=$((passed + total - bad))
        failed=$((failed + bad))
    elif [ "$result" -ne 0 ]; then
        failed=$((failed + 1))
    fi
    return "$result"
}

# Runs a check that is not a ctest run as one test of its own.
run_check() {
    tests_ran=1
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        return 1
    fi
}

# Runs one tier function. Its failure fails the script; when none of its tests ran,
# the failure counts as one failed test.
tier() {
    tier_title=$1
    shift
    echo "== $tier_title"
    tests_ran=0
    if ! "$@"; then
        status=1
        [ "$tests_ran" -eq 1 ] || failed=$((failed + 1))
    fi
}

# The held builds (the frame held at 12 s, seed 1000) that the e2e, windows and web
# tiers compare with scene-capture's picture.
held=(-DSCENE_HOLD_TIME=12 -DSCENE_HOLD_SEED=1000)
export SCENE_CAPTURE=$PWD/build/bin/scene-capture

# unit and gl in one ctest run when both are asked for.
tier_unit_and_gl() {
    local labels=()
    wanted unit && labels+=(unit)
    wanted gl && labels+=(gl)
    local title=${labels[*]}
    run_ctest "${title/ / and }" --test-dir build -L "$(IFS='|'; echo "${labels[*]}")" -j "$jobs"
}

tier_e2e() {
    cmake -S . -B build-held -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCENE_BUILD_TESTS=OFF \
        -DSCENE_BUILD_TOOLS=ON -DSCENE_BUILD_BENCH=OFF "${held[@]}" >/dev/null &&
        cmake --build build-held --target scene scene-preview scene_assets >/dev/null || return 1
    SCENE_HELD_PROGRAM=$PWD/build-held/bin/scene SCENE_HELD_PREVIEW=$PWD/build-held/bin/scene-preview \
        run_ctest "e2e" --test-dir build -L e2e -j "$e2e_jobs" --timeout 600
}

# scene-convert on Debian's test models, round trips and captures (label convert), on the
# normal build and under AddressSanitizer and UndefinedBehaviorSanitizer.
tier_convert() {
    local result=0
    run_ctest "convert" --test-dir build -L convert -j "$jobs" --timeout 600 || result=1
    sanitizer_build || return 1
    run_ctest "convert under ASan+UBSan" --test-dir build-asan -L convert -j "$jobs" --timeout 900 ||
        result=1
    return "$result"
}

# The program on private Xorg servers (dummy driver, real modes), with and without
# window managers; as many at a time as the e2e tier.
tier_display() {
    run_ctest "display" --test-dir build -L display -j "$e2e_jobs" --timeout 300
}

# The program as a native Wayland client of sway (headless, no X server) and of weston
# (inside a private Xvfb); as root, sway and the program run as nobody. The tier brings
# the compositors and their screenshot, key and command tools.
tier_wayland() {
    scripts/lib/apt_install.sh sway grim wtype jq weston fonts-dejavu-core || return 1
    run_ctest "wayland" --test-dir build -L wayland -j "$e2e_jobs" --timeout 300
}

# The Debian package: made by scripts/package.sh, then checked (contents, lintian,
# desktop-file-validate, appstreamcli) and run unpacked by build/'s package tests.
tier_package() {
    scripts/lib/apt_install.sh lintian desktop-file-utils appstream man-db || return 1
    scripts/package.sh || return 1
    run_ctest "package" --test-dir build -L package --timeout 300
}

# The Windows build, made here and run under Wine in a private prefix: the cross-built
# unit tests through CTest's emulator, then the zip's end-to-end test (label windows,
# one test at a time, each on its own Xvfb).
tier_windows() {
    scripts/build-windows.sh --all || return 1
    SCENE_OUT=build-windows-held scripts/build-windows.sh "${held[@]}" || return 1
    local wine_home result=0
    wine_home=$(mktemp -d)
    wine_prefix_start "$wine_home" || { rm -rf "$wine_home"; return 1; }
    # One server for the unit tests side by side: else each would start its own, and
    # helpers started by a test would hold CTest's output open until the server ends.
    wine_prefix_serve
    run_ctest "windows unit under Wine" --test-dir build-windows -L unit -j "$jobs" || result=1
    # Its helpers have no display; the zip's tests start Wine afresh on theirs.
    wine_prefix_stop
    SCENE_WINDOWS_ZIP=$PWD/build-windows/scene-windows-x64.zip \
        SCENE_WINDOWS_HELD_ZIP=$PWD/build-windows-held/scene-windows-x64.zip \
        run_ctest "windows zip under Wine" --test-dir build -L windows --timeout 300 || result=1
    wine_prefix_stop
    unset WINEPREFIX WINEDEBUG SDL_AUDIODRIVER WINEDLLOVERRIDES
    rm -rf "$wine_home"
    return "$result"
}

# The browser build (scripts/build-web.sh): its unit tests under node, then the page in
# headless Chromium, a few at a time since each draws with a software rasteriser.
tier_web() {
    scripts/build-web.sh && scripts/lib/web_page_tools.sh || return 1
    SCENE_OUT=build-web-held scripts/build-web.sh "${held[@]}" -DSCENE_BUILD_TESTS=OFF || return 1
    export NODE_PATH=/usr/share/nodejs
    local result=0
    run_ctest "web: unit under node" --test-dir build-web/wasm -L unit -j "$jobs" || result=1
    SCENE_HELD_SITE=$PWD/build-web-held/site \
        run_ctest "web: the page in headless Chromium" --test-dir build-web/wasm -L web \
        -j "$e2e_jobs" || result=1
    return "$result"
}

# The Blender add-on in Debian's Blender, run headless (-b --factory-startup), each run
# with a private scripts folder and TMPDIR: the tier brings Blender.
tier_blender() {
    scripts/lib/apt_install.sh blender || return 1
    run_ctest "blender" --test-dir build -L blender -j "$e2e_jobs" --timeout 600
}

# The build with AddressSanitizer and UndefinedBehaviorSanitizer, configured once.
sanitizer_build() {
    if [ ! -f build-asan/CMakeCache.txt ]; then
        cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCENE_SANITIZE=ON \
            -DSCENE_BUILD_BENCH=OFF >/dev/null || return 1
    fi
    cmake --build build-asan
}

tier_sanitizers() {
    sanitizer_build || return 1
    run_ctest "unit and gl under ASan+UBSan" --test-dir build-asan -L 'unit|gl' -j "$jobs"
}

# Each fuzzer for a bounded time, counted as one test.
tier_fuzzers() {
    if [ ! -f build-fuzz/CMakeCache.txt ]; then
        CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DSCENE_FUZZ=ON -DSCENE_BUILD_TESTS=OFF -DSCENE_BUILD_BENCH=OFF -DSCENE_BUILD_TOOLS=OFF \
            >/dev/null || return 1
    fi
    cmake --build build-fuzz || return 1
    run_check scripts/fuzz.sh "${SCENE_FUZZ_SECONDS:-60}" build-fuzz
}

if wanted unit && wanted gl; then
    tier "unit and gl" tier_unit_and_gl
elif wanted unit; then
    tier "unit" tier_unit_and_gl
elif wanted gl; then
    tier "gl" tier_unit_and_gl
fi
wanted e2e && tier "e2e" tier_e2e
wanted convert && tier "convert" tier_convert
wanted display && tier "display" tier_display
wanted wayland && tier "wayland" tier_wayland
wanted package && tier "package build" tier_package
wanted windows && tier "windows build" tier_windows
wanted web && tier "web build" tier_web
wanted blender && tier "blender" tier_blender
wanted sanitizers && tier "sanitizer build" tier_sanitizers
wanted fuzzers && tier "fuzzers" tier_fuzzers

echo
for test in "${skipped[@]}"; do
    echo "skipped: $test"
done
if [ $# -eq 0 ]; then
    echo "all tiers: $passed passed, $failed failed"
else
    echo "tiers $*: $passed passed, $failed failed"
fi
exit $status
