# The one way a cached build is made: sourced by the scripts that cross-build SDL2,
# fill the Emscripten cache, fetch Debian's source, or build any other dependency.
#
#   folder=$(cache_build NAME KEY COMMAND [ARGUMENT...])
#
# prints the folder that holds NAME built with KEY (its version and settings), in
# ${SCENE_CACHE:-$HOME/.cache/scene}. When it is not there yet, COMMAND runs with an empty
# folder of its own appended as its last argument, and what it leaves there is moved into
# place whole once it succeeds, so that an interrupted or failed build never looks
# finished. A lock on NAME-KEY makes a second build of the same entry, from another
# script, clone or machine user, wait for the first and then use its result; entries
# with other keys build side by side. COMMAND's output goes to stderr.
#
#   key=$(cache_key TEXT...)   a short digest of the texts (settings, file contents)
#   cache_dir                  prints the cache folder, made absolute

cache_dir() {
    local cache=${SCENE_CACHE:-$HOME/.cache/scene}
    mkdir -p "$cache" && (cd "$cache" && pwd)
}

cache_key() {
    printf '%s\n' "$@" | sha256sum | cut -c1-12
}

cache_build() {
    local name=$1 key=$2
    shift 2
    if [[ ! "$name-$key" =~ ^[A-Za-z0-9][A-Za-z0-9._+~-]*$ ]]; then
        echo "cache: '$name-$key' is not a plain folder name" >&2
        return 2
    fi
    local cache
    cache=$(cache_dir) || return 1
    local entry=$cache/$name-$key
    if [ -f "$entry/.complete" ]; then
        echo "$entry"
        return 0
    fi
    mkdir -p "$cache/.locks" "$cache/.building" || return 1
    # A subshell holds the lock, so that it is let go however the build ends.
    (
        exec {lock}>"$cache/.locks/$name-$key"
        if ! flock -n "$lock"; then
            echo "cache: waiting for another build of $name-$key" >&2
            flock "$lock" || exit 1
        fi
        # The first build may have finished while this one waited.
        if [ -f "$entry/.complete" ]; then
            echo "$entry"
            exit 0
        fi
        # Whoever holds the lock owns the work folder: what is there was left by a build
        # that was stopped.
        local work=$cache/.building/$name-$key
        rm -rf "$work" && mkdir -p "$work/out" || exit 1
        echo "cache: building $name-$key" >&2
        if ! (cd "$work" && "$@" "$work/out") >&2; then
            echo "cache: the build of $name-$key failed" >&2
            rm -rf "$work"
            exit 1
        fi
        touch "$work/out/.complete"
        # An entry without its mark is a leftover of an older way of building it.
        rm -rf "$entry"
        mv "$work/out" "$entry" && rm -rf "$work" || exit 1
        echo "$entry"
    )
}
