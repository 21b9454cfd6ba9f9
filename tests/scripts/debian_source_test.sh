#!/usr/bin/env bash
# The source fetch of scripts/lib/debian_source.sh, with stand-ins first on PATH for
# dpkg-query, apt-get, apt-cache and sudo (no network, no change to the machine) and a
# private cache: a version the archive still holds is fetched as it is; one the archive
# has moved past brings the packages built from it up to the archive's version first, and
# says so; an entry fetched before asks no archive. Prints one line for each check and
# fails on the first that does not hold.
set -uo pipefail
fetch=$(cd "$(dirname "$0")/../../scripts/lib" && pwd)/debian_source.sh
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
export PATH="$bin:$PATH"

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# The machine: $bin/installed holds "PACKAGE[:ARCH] SOURCE VERSION" a line; the archive:
# $bin/archive holds "SOURCE VERSION" a line, the newest of a source last (its candidate).
# Every apt-get and apt-cache call is written to $bin/calls; the packages named in
# $bin/held are held back: an upgrade leaves them as they are.
cat >"$bin/dpkg-query" <<'STANDIN'
#!/usr/bin/env bash
format=""
names=()
for argument in "$@"; do
    case $argument in
    -W) ;;
    -f=*) format=${argument#-f=} ;;
    *) names+=("$argument") ;;
    esac
done
status=1
while read -r binary source version; do
    if [ ${#names[@]} -gt 0 ]; then
        wanted=0
        for name in "${names[@]}"; do
            [ "$name" != "$binary" ] && [ "$name" != "${binary%%:*}" ] || wanted=1
        done
        [ "$wanted" -eq 1 ] || continue
    fi
    line=$format
    line=${line//'${binary:Package}'/$binary}
    line=${line//'${Package}'/${binary%%:*}}
    line=${line//'${source:Package}'/$source}
    line=${line//'${source:Version}'/$version}
    line=${line//'${Version}'/$version}
    line=${line//'${Status}'/install ok installed}
    printf '%b' "$line"
    status=0
done <"$(dirname "$0")/installed"
exit "$status"
STANDIN
cat >"$bin/apt-get" <<'STANDIN'
#!/usr/bin/env bash
here=$(dirname "$0")
echo "apt-get $*" >>"$here/calls"
words=()
upgrade=0
while [ $# -gt 0 ]; do
    case $1 in
    -o) shift ;;
    --only-upgrade) upgrade=1 ;;
    -*) ;;
    *) words+=("$1") ;;
    esac
    shift
done
case ${words[0]} in
update) exit 0 ;;
source)
    package=${words[1]%%=*} version=${words[1]#*=}
    if ! grep -qxF "$package $version" "$here/archive"; then
        echo "E: Can not find version '$version' of package '$package'" >&2
        exit 100
    fi
    mkdir "$package-${version%-*}" && echo "$version" >"$package-${version%-*}/version"
    ;;
install)
    [ "$upgrade" -eq 1 ] || exit 9
    for binary in "${words[@]:1}"; do
        ! grep -qxF "$binary" "$here/held" 2>/dev/null || continue
        awk -v binary="$binary" '$1 == binary { print $2 }' "$here/installed" | while read -r source; do
            candidate=$(awk -v source="$source" '$1 == source { version = $2 } END { print version }' "$here/archive")
            [ -z "$candidate" ] || awk -v binary="$binary" -v version="$candidate" \
                '$1 == binary { $3 = version } { print }' "$here/installed" >"$here/installed.new" &&
                mv "$here/installed.new" "$here/installed"
        done
    done
    ;;
*) exit 9 ;;
esac
STANDIN
cat >"$bin/apt-cache" <<'STANDIN'
#!/usr/bin/env bash
here=$(dirname "$0")
echo "apt-cache $*" >>"$here/calls"
package=${*: -1}
awk -v package="$package" '$1 == package { printf "Package: %s\nVersion: %s\n\n", $1, $2 }' "$here/archive"
STANDIN
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$bin/sudo"
chmod +x "$bin/dpkg-query" "$bin/apt-get" "$bin/apt-cache" "$bin/sudo"

cat >"$bin/archive" <<'LIST'
libpng1.6 1.6.39-2+deb12u5
libpng1.6 1.6.39-2+deb12u6
zlib 1:1.2.13.dfsg-1
LIST
cat >"$bin/installed.start" <<'LIST'
dpkg-dev dpkg 1.21.22
libpng16-16:amd64 libpng1.6 1.6.39-2+deb12u4
libpng16-16:i386 libpng1.6 1.6.39-2+deb12u4
libpng-dev:amd64 libpng1.6 1.6.39-2+deb12u4
zlib1g:amd64 zlib 1:1.2.13.dfsg-1
oldlib:amd64 oldlib 2.0-1
LIST

# Runs the fetch of source $1 into the cache folder $2, on the machine as installed.start
# left it or as the last run did ("keep"); leaves its stdout, stderr, status and calls.
attempt() {
    [ "${3:-}" = keep ] || cp "$bin/installed.start" "$bin/installed"
    rm -f "$bin/calls"
    touch "$bin/calls"
    "$fetch" "$1" "$1-source" "$2" >"$bin/stdout" 2>"$bin/stderr"
    status=$?
}
cache=$bin/cache

attempt libpng1.6 "$cache"
moved="debian_source: libpng1.6 1.6.39-2+deb12u4 is no longer in the archive; upgraded to 1.6.39-2+deb12u6"
[ "$status" = 0 ] || fail "a version the archive moved past: status $status: $(cat "$bin/stderr")"
[ "$(cat "$bin/stdout")" = "$cache/libpng1.6-source-1.6.39-2+deb12u6" ] &&
    [ "$(cat "$cache/libpng1.6-source-1.6.39-2+deb12u6/version")" = 1.6.39-2+deb12u6 ] ||
    fail "a version the archive moved past: printed '$(cat "$bin/stdout")'"
grep -qxF "$moved" "$bin/stderr" || fail "no line says what was upgraded: $(cat "$bin/stderr")"
[ "$(grep -c 'only-upgrade' "$bin/calls")" = 1 ] &&
    grep 'only-upgrade' "$bin/calls" | grep -q 'libpng16-16:amd64 libpng16-16:i386 libpng-dev:amd64$' ||
    fail "the upgrade was not of the source's installed packages alone: $(grep only-upgrade "$bin/calls")"
[ "$(grep -c 'libpng1.6 1.6.39-2+deb12u6$' "$bin/installed")" = 3 ] &&
    grep -qxF "zlib1g:amd64 zlib 1:1.2.13.dfsg-1" "$bin/installed" ||
    fail "the machine after the upgrade: $(cat "$bin/installed")"
echo "ok: a version the archive moved past: its packages upgraded to the archive's, that version fetched, one line says so"

attempt libpng1.6 "$cache" keep
[ "$status" = 0 ] && [ "$(cat "$bin/stdout")" = "$cache/libpng1.6-source-1.6.39-2+deb12u6" ] &&
    [ ! -s "$bin/calls" ] && [ ! -s "$bin/stderr" ] ||
    fail "a fetched entry again: status $status, calls: $(cat "$bin/calls")"
echo "ok: an entry fetched before asks no archive"

sed -i 's/deb12u4/deb12u5/' "$bin/installed.start"
attempt libpng1.6 "$bin/cache2"
[ "$status" = 0 ] && [ "$(cat "$bin/stdout")" = "$bin/cache2/libpng1.6-source-1.6.39-2+deb12u5" ] &&
    ! grep -q 'only-upgrade' "$bin/calls" && ! grep -q 'no longer' "$bin/stderr" ||
    fail "a version the archive holds: status $status, printed '$(cat "$bin/stdout")', calls: $(cat "$bin/calls")"
attempt zlib "$bin/cache2"
[ "$status" = 0 ] && [ "$(cat "$bin/stdout")" = "$bin/cache2/zlib-source-1_1.2.13.dfsg-1" ] ||
    fail "a version with an epoch: status $status, printed '$(cat "$bin/stdout")'"
echo "ok: a version the archive still holds is fetched as installed, nothing upgraded"

# A package held back (its upgrade leaves it as it was), and a source the archive lacks:
# refused with a reason, nothing in the cache.
echo "oldlib 3.0-1" >>"$bin/archive"
echo "oldlib:amd64" >"$bin/held"
echo "nosuch:amd64 nosuch 1.0-1" >>"$bin/installed.start"
for case in "oldlib:left it so" "nosuch:the archive holds no source package nosuch"; do
    source=${case%%:*}
    attempt "$source" "$bin/cache3"
    [ "$status" != 0 ] && [ ! -s "$bin/stdout" ] && grep -qF "${case#*:}" "$bin/stderr" &&
        [ -z "$(find "$bin/cache3" -mindepth 1 -maxdepth 1 ! -name '.*')" ] ||
        fail "$source: status $status, printed '$(cat "$bin/stdout")', said: $(cat "$bin/stderr")"
done
echo "ok: a package the upgrade leaves behind, or a source the archive lacks, is refused"
