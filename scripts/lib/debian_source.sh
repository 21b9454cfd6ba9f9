#!/usr/bin/env bash
# Fetches one Debian source package, of the version installed on this machine (the one
# the Linux build uses), once into the cache, through a private apt configuration made
# from the machine's own archives (the machine's sources stay as they are), and prints
# the folder of the unpacked source. The Windows and web builds cross-build from it.
#
# When the archive no longer holds the installed version (a security update moved past
# it), the installed packages built from that source are first brought up to the
# archive's version, so that the Linux build and the cross-builds still use one version;
# one line on stderr says so.
# Usage: scripts/lib/debian_source.sh PACKAGE FOLDER [cache folder]
#   (PACKAGE: the source package; FOLDER: the name of its entry in the cache, which is
#   ${SCENE_CACHE:-$HOME/.cache/scene}; the entry is FOLDER-VERSION)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
package=$1
folder=$2
[ $# -lt 3 ] || export SCENE_CACHE=$3
source "$here/cache.sh"

# The version of the source that an installed binary package was built from (awk reads
# the whole list: stopping early would end dpkg-query with SIGPIPE, a failure here).
installed_version() {
    dpkg-query -W -f='${source:Package} ${source:Version} ${Status}\n' |
        awk -v package="$package" '$1 == package && / installed$/ && !found { print $2; found = 1 }'
}

# The installed binary packages (with their architecture, for multiarch ones) built from
# version $1 of the source.
installed_binaries() {
    dpkg-query -W -f='${binary:Package} ${source:Package} ${source:Version} ${Status}\n' |
        awk -v package="$package" -v version="$1" \
            '$2 == package && $3 == version && / installed$/ { print $1 }'
}

version=$(installed_version)
if [ -z "$version" ]; then
    echo "debian_source: no installed package is built from $package's source" >&2
    exit 1
fi
# A version's epoch ("1:") is no part of a folder name.
entry() {
    echo "$(cache_dir)/$folder-${1//:/_}"
}
# Fetched before: no archive is asked.
if [ -f "$(entry "$version")/.complete" ]; then
    entry "$version"
    exit 0
fi

# The apt state of this run alone, so that two runs at once never share apt's lists or
# downloads; apt_options holds the settings that point apt-get at it.
apt=$(mktemp -d)
trap 'rm -rf "$apt"' EXIT
# dpkg-source unpacks what apt-get source downloads.
"$here/apt_install.sh" dpkg-dev >&2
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
# write into this run's folders; as anyone else there is no sandbox to change.
[ "$(id -u)" -ne 0 ] || settings+=("APT::Sandbox::User=root")
apt_options=()
for setting in "${settings[@]}"; do
    apt_options+=(-o "$setting")
done
apt-get "${apt_options[@]}" update -qq >&2

# The versions of the source that the archive holds, one a line.
archive_versions() {
    apt-cache "${apt_options[@]}" showsrc --only-source "$package" 2>/dev/null | sed -n 's/^Version: //p'
}
versions=$(archive_versions)
if [ -z "$versions" ]; then
    echo "debian_source: the archive holds no source package $package" >&2
    exit 1
fi

if ! grep -qxF -- "$version" <<<"$versions"; then
    mapfile -t binaries < <(installed_binaries "$version")
    "$here/apt_install.sh" --upgrade "${binaries[@]}" >&2
    upgraded=$(installed_version)
    if [ "$upgraded" = "$version" ]; then
        echo "debian_source: $package $version is no longer in the archive, and upgrading ${binaries[*]} left it so" >&2
        exit 1
    fi
    echo "debian_source: $package $version is no longer in the archive; upgraded to $upgraded" >&2
    version=$upgraded
fi

# Unpacks the source into $1, from a work folder of its own.
fetch() {
    local out=$1
    mkdir download
    (cd download && apt-get "${apt_options[@]}" source -qq "$package=$version")
    local found
    found=$(find download -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -1)
    if [ -z "$found" ]; then
        echo "debian_source: the source package of $package $version did not unpack" >&2
        return 1
    fi
    rmdir "$out" && mv "$found" "$out"
}

cache_build "$folder" "${version//:/_}" fetch
