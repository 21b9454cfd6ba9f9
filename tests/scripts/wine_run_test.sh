#!/usr/bin/env bash
# The Windows tests' emulator, scripts/lib/wine_run.sh, with a stand-in for wine: a start
# that fails in silence is made again; a program that prints, or that fails in silence
# every time, runs once or three times and keeps its output and exit status. Prints one
# line for each check and fails on the first that does not hold.
set -uo pipefail
run=$(cd "$(dirname "$0")/../../scripts/lib" && pwd)/wine_run.sh
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
export PATH="$bin:$PATH"

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# A wine that counts its starts in $bin/starts and does what $bin/plan says on each:
# "silent" ends with status 1 having printed nothing, "ok" prints its arguments and
# succeeds, "fail" prints and ends with status 4.
cat >"$bin/wine" <<'WINE'
#!/usr/bin/env bash
start=$(($(cat "$(dirname "$0")/starts" 2>/dev/null || echo 0) + 1))
echo "$start" >"$(dirname "$0")/starts"
case $(sed -n "${start}p" "$(dirname "$0")/plan") in
silent) exit 1 ;;
ok) echo "out: $*"; echo "err: $*" >&2; exit 0 ;;
fail) echo "out: $*"; exit 4 ;;
esac
exit 9
WINE
chmod +x "$bin/wine"

# Runs the emulator with the plan given, one step a line; leaves its stdout, stderr,
# status and the number of starts.
attempt() {
    printf '%s\n' "$@" >"$bin/plan"
    rm -f "$bin/starts"
    "$run" test.exe --flag >"$bin/stdout" 2>"$bin/stderr"
    status=$?
    starts=$(cat "$bin/starts")
}

attempt ok
[ "$status" = 0 ] && [ "$starts" = 1 ] && [ "$(cat "$bin/stdout")" = "out: test.exe --flag" ] &&
    [ "$(cat "$bin/stderr")" = "err: test.exe --flag" ] || fail "a plain run: status $status, $starts starts"
echo "ok: a program that runs is started once, with its output as it was"

attempt silent silent ok
[ "$status" = 0 ] && [ "$starts" = 3 ] && [ "$(cat "$bin/stdout")" = "out: test.exe --flag" ] &&
    grep -q "^err: test.exe --flag$" "$bin/stderr" && [ "$(grep -c '^wine_run: ' "$bin/stderr")" = 2 ] ||
    fail "two silent starts: status $status, $starts starts"
echo "ok: a start that ends in silence is made again, and the output says so"

attempt fail ok
[ "$status" = 4 ] && [ "$starts" = 1 ] && [ "$(cat "$bin/stdout")" = "out: test.exe --flag" ] ||
    fail "a failing program: status $status, $starts starts"
echo "ok: a program that fails and prints is not run again"

attempt silent silent silent ok
[ "$status" = 1 ] && [ "$starts" = 3 ] || fail "always silent: status $status, $starts starts"
echo "ok: a failure in silence three times over is the result"
