#!/usr/bin/env bash
# Builds Quenda and runs every test: unit, integration and window tests, then a bounded fuzzing run.
# Installs what the tests need first (Debian packages, the npm test peers).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600
scripts/fuzz.sh
