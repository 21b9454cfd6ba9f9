#!/usr/bin/env bash
# Fetches Debian's source package of libsdl2 once and prints the folder of the unpacked
# source; the Windows and web builds cross-build it.
# Usage: scripts/lib/sdl_source.sh [cache folder]  (default ${SCENE_CACHE:-$HOME/.cache/scene})
set -euo pipefail
exec "$(dirname "$0")/debian_source.sh" libsdl2 sdl-source "$@"
