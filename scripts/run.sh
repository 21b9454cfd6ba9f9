#!/usr/bin/env bash
# Sets up, builds what the scene needs (the program and its six files, not the tests,
# tools and benchmarks) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh scene scene_assets
exec build/bin/scene
