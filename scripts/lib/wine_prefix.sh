#!/usr/bin/env bash
# One private Wine prefix for a script: sourced by the test tier and the Wine bench.
# wine_prefix_start FOLDER makes the prefix in FOLDER/prefix and exports the settings
# every Wine run of ours shares; wine_prefix_stop ends its server and waits for it.
# Usage: source scripts/lib/wine_prefix.sh; wine_prefix_start "$folder"; ...; wine_prefix_stop

wine_prefix_start() {
    export WINEPREFIX=$1/prefix WINEDEBUG=-all SDL_AUDIODRIVER=dummy
    # No Mono or Gecko: Wine would offer to download them.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    wineboot -i >/dev/null 2>&1 && wineserver -w || return 1
    # Without a window manager Wine draws the frames itself.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || return 1
    wineserver -w
}

# Keeps one server and its helper processes (services, devices) running for the prefix,
# so that programs started side by side share them instead of each starting its own.
wine_prefix_serve() {
    wineserver -p30
    wine cmd /c exit >/dev/null 2>&1
}

wine_prefix_stop() {
    [ -n "${WINEPREFIX:-}" ] || return 0
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    return 0
}
