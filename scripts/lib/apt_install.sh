#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are not installed yet
# (apt-get, through sudo when not root). Quick when nothing is missing: the check asks
# no server. Waits for another apt or dpkg run to finish rather than failing.
# Usage: scripts/lib/apt_install.sh PACKAGE...
set -euo pipefail
missing=()
for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -gt 0 ] || exit 0
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
wait_for_lock=(-o DPkg::Lock::Timeout=900)
echo "setup: installing ${missing[*]}"
$sudo apt-get "${wait_for_lock[@]}" update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get "${wait_for_lock[@]}" install -y -qq "${missing[@]}"
