#!/usr/bin/env bash
# Fetches Debian's source package of libsdl2, of the version installed for the Linux
# build, once into the cache, and prints the folder of the unpacked source; the Windows
# and web builds cross-build it.
# Usage: scripts/lib/sdl_source.sh  (the cache is ${SCENE_CACHE:-$HOME/.cache/scene})
set -euo pipefail
"$(dirname "$0")/apt_install.sh" libsdl2-dev >&2
exec "$(dirname "$0")/debian_source.sh" libsdl2 sdl2-source
