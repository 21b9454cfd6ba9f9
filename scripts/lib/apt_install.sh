#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are not installed yet
# (apt-get, through sudo when not root). Quick when nothing is wanted: the check asks
# no server. Waits for another apt or dpkg run to finish rather than failing.
# With --upgrade, brings the installed packages named up to the archive's version
# instead (installing none that is wanted).
# Usage: scripts/lib/apt_install.sh [--upgrade] PACKAGE...
set -euo pipefail
upgrade=0
if [ "${1:-}" = --upgrade ]; then
    upgrade=1
    shift
fi
wanted=()
for package in "$@"; do
    if [ "$upgrade" -eq 1 ] ||
        ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        wanted+=("$package")
    fi
done
[ ${#wanted[@]} -gt 0 ] || exit 0
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
wait_for_lock=(-o DPkg::Lock::Timeout=900)
only=()
if [ "$upgrade" -eq 1 ]; then
    echo "setup: upgrading ${wanted[*]}"
    only=(--only-upgrade)
else
    echo "setup: installing ${wanted[*]}"
fi
$sudo apt-get "${wait_for_lock[@]}" update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get "${wait_for_lock[@]}" install "${only[@]}" -y -qq "${wanted[@]}"
