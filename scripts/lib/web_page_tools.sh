#!/usr/bin/env bash
# Installs what the web page's checks use: Debian's chromium, npm where node came
# without it, and puppeteer-core and Lighthouse at the versions that
# tests/web/package-lock.json pins (into tests/web/node_modules, again only when the
# lock file changed; nothing of ~/.cache/scene is needed).
set -euo pipefail
cd "$(dirname "$0")/../.."
packages=(chromium)
command -v npm >/dev/null 2>&1 || packages+=(npm)
scripts/lib/apt_install.sh "${packages[@]}"
stamp=tests/web/node_modules/.lock-installed
if [ ! -f "$stamp" ] || ! cmp -s tests/web/package-lock.json "$stamp"; then
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
    cp tests/web/package-lock.json "$stamp"
fi
