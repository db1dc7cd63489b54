#!/usr/bin/env bash
# Builds and launches Quenda, installing what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
scripts/build.sh --target quenda
exec build/bin/quenda "$@"
