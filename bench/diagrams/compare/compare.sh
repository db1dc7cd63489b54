#!/usr/bin/env bash
# By-hand visual check: renders every diagram of a folder (default tests/diagrams/flowcharts; the
# examples of every kind are in tests/diagrams/examples) with quenda-render and with mermaid (npm
# package, offline page in headless Debian chromium) and puts them side by side in
# build/diagram-compare/side-by-side/NAME.png. Needs scripts/build.sh, scripts/deps.sh test,
# `apt-get install chromium` and ImageMagick.
#   SRC=tests/diagrams/examples bench/diagrams/compare/compare.sh [--dark]
set -euo pipefail
cd "$(dirname "$0")/../../.."
src=${SRC:-tests/diagrams/flowcharts}
out=build/diagram-compare
mermaid=node_modules/mermaid/dist/mermaid.min.js
[ -f "$mermaid" ] || { echo "missing $mermaid: run npm ci" >&2; exit 1; }
mkdir -p "$out/quenda" "$out/mermaid" "$out/side-by-side"
python3 bench/diagrams/compare/make_pages.py "$src" "$out/pages" "$mermaid"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
for file in "$src"/*.mmd; do
  name=$(basename "$file" .mmd)
  if ! build/bin/quenda-render diagram "$file" -o "$out/quenda/$name.png" "$@" 2>/dev/null; then
    echo "quenda-render failed: $name"
    convert -size 300x60 xc:'#ffb0b0' "$out/quenda/$name.png" # a red box marks the failure
  fi
  chromium --headless --no-sandbox --disable-gpu --disable-background-networking --disable-component-update \
    --disable-sync --no-first-run --user-data-dir="$profile" --allow-file-access-from-files --hide-scrollbars \
    --window-size=1600,2400 --virtual-time-budget=2000 --screenshot="$out/mermaid/$name.png" \
    "file://$PWD/$out/pages/$name.html" >/dev/null 2>&1
  convert "$out/mermaid/$name.png" -trim +repage "$out/mermaid/$name.png"
  montage "$out/quenda/$name.png" "$out/mermaid/$name.png" -tile 2x1 -geometry +10+10 -background '#dddddd' \
    "$out/side-by-side/$name.png"
done
echo "side by side: $out/side-by-side"
