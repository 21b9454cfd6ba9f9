#!/usr/bin/env bash
# Fetches one Debian source package once, through a private apt configuration made from
# the machine's own archives (the machine's sources stay as they are), and prints the
# folder of the unpacked source. The Windows and web builds cross-build SDL2 from it,
# the Windows build Open Asset Import and meshoptimizer too.
# Usage: scripts/lib/debian_source.sh PACKAGE FOLDER [cache folder]
#   (FOLDER: its folder in the cache; the cache is ${SCENE_CACHE:-$HOME/.cache/scene})
set -euo pipefail
package=$1
cache=${3:-${SCENE_CACHE:-$HOME/.cache/scene}}
root=$cache/$2
mkdir -p "$root"
root=$(cd "$root" && pwd)

found=$(find "$root" -maxdepth 1 -type d -name "$package-*" | sort | tail -1)
if [ -n "$found" ] && [ -f "$found/.unpacked" ]; then
    echo "$found"
    exit 0
fi

# dpkg-source unpacks what apt-get source downloads.
"$(dirname "$0")/apt_install.sh" dpkg-dev >&2

apt=$root/apt
rm -rf "$apt"
mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
: >"$apt/sources.list"

# The same archives the machine installs from, as source entries: one-line lists
# ("deb URI SUITE COMPONENTS") and deb822 files (Types/URIs/Suites/Components).
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] || continue
    sed -nE 's/^[[:space:]]*deb([[:space:]]+\[[^]]*\])?[[:space:]]+/deb-src\1 /p' "$list" >>"$apt/sources.list"
done
for sources in /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         {
             binary = 0; enabled = 1; text = ""
             for (i = 1; i <= NF; i++) {
                 line = $i
                 if (line ~ /^Types:/) {
                     binary = (" " substr(line, 7) " ") ~ /[[:space:]]deb[[:space:]]/
                     line = "Types: deb-src"
                 }
                 if (line ~ /^Enabled:[[:space:]]*no/) enabled = 0
                 text = text line "\n"
             }
             if (binary && enabled) printf "%s\n", text
         }' \
        "$sources" >"$apt/sources.list.d/$(basename "$sources")"
done

settings=("Dir::Etc::SourceList=$apt/sources.list" "Dir::Etc::SourceParts=$apt/sources.list.d"
    "Dir::State::Lists=$apt/lists" "Dir::Cache=$apt/cache" "Debug::NoLocking=1")
# As root, apt would hand the download to its unprivileged sandbox user, who cannot
# write into this folder; as anyone else there is no sandbox to change.
[ "$(id -u)" -ne 0 ] || settings+=("APT::Sandbox::User=root")
options=()
for setting in "${settings[@]}"; do
    options+=(-o "$setting")
done
apt-get "${options[@]}" update -qq >&2
(cd "$root" && apt-get "${options[@]}" source -qq "$package" >&2)
found=$(find "$root" -maxdepth 1 -type d -name "$package-*" | sort | tail -1)
if [ -z "$found" ] || [ ! -f "$found/CMakeLists.txt" ]; then
    echo "debian_source: the source package of $package did not unpack" >&2
    exit 1
fi
touch "$found/.unpacked"
echo "$found"
