#!/usr/bin/env bash
# Draws a Markdown reply with quenda-render and with a browser Markdown viewer (marked + KaTeX +
# mermaid in headless chromium), light and dark, into the folder given, for side-by-side viewing.
# Usage: bench/markdown_view/compare/compare.sh FILE.md [OUT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
input=$(realpath "$1")
out=$(realpath -m "${2:-$root/build/markdown_compare}")
mkdir -p "$out"
name=$(basename "$input" .md)
for theme in light dark; do
  flag=""; [ "$theme" = dark ] && flag="--dark"
  "$root/build/bin/quenda-render" markdown "$input" -o "$out/${name}_${theme}_quenda.png" --width 720 $flag
  node "$here/render_html.mjs" "$input" "$out/${name}_${theme}.html" $flag
  profile=$(mktemp -d)
  chromium --headless --no-sandbox --disable-gpu --disable-background-networking --disable-component-update \
    --disable-sync --no-first-run --user-data-dir="$profile" --allow-file-access-from-files \
    --virtual-time-budget=5000 --window-size=720,2600 --hide-scrollbars \
    --screenshot="$out/${name}_${theme}_browser.png" "file://$out/${name}_${theme}.html" >/dev/null 2>&1 || true
  rm -rf "$profile"
done
ls "$out"
