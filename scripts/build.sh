#!/usr/bin/env bash
# Builds the project (Release, g++) into build/release.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake --preset ci -B build/release -DVD_WERROR=OFF
cmake --build build/release
