#!/usr/bin/env bash
# By-hand visual check: renders formulas (default: the model-answer corpus, ../model_answers.txt)
# with quenda-render (light and dark) and with KaTeX in headless Chromium (an offline page), side
# by side, into compare-N.png screenshots.
# Needs a build (scripts/build.sh --target quenda-render), node_modules (scripts/deps.sh test) and
# Debian's chromium. Usage: bench/formula/compare/compare.sh [OUT_DIR] [FORMULAS_FILE]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${1:-$root/build/formula-compare}
formulas=${2:-$here/../model_answers.txt}
render=$root/build/bin/quenda-render
mkdir -p "$out"
"$render" formula --batch "$formulas" -o "$out/light" || true
"$render" formula --batch "$formulas" -o "$out/dark" --dark || true
pages=$(node "$here/make_page.js" "$formulas" "$out" 12)
profile=$(mktemp -d)
for p in $(seq 1 "$pages"); do
  chromium --headless --no-sandbox --disable-gpu --disable-background-networking --disable-component-update \
    --disable-sync --no-first-run --disable-quic --user-data-dir="$profile" --allow-file-access-from-files \
    --hide-scrollbars --window-size=1500,1700 --screenshot="$out/compare-$p.png" "file://$out/compare-$p.html" \
    >/dev/null 2>&1
  echo "$out/compare-$p.png"
done
rm -rf "$profile"
