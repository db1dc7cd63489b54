#!/usr/bin/env bash
# Whole-process time of one chart: quenda-render against mermaid in headless Debian chromium (an
# offline page that draws the same source), taken in turn, RUNS times each (default 10); prints
# each run's wall time and the medians.
#   bench/diagrams/compare/process_time.sh [CHART.mmd] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../../.."
chart=${1:-bench/diagrams/flowchart_50.mmd}
runs=${2:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
cp "$chart" "$work/src/chart.mmd"
python3 bench/diagrams/compare/make_pages.py "$work/src" "$work/pages" node_modules/mermaid/dist/mermaid.min.js
ours() { build/bin/quenda-render diagram "$work/src/chart.mmd" -o "$work/ours.png" 2>/dev/null; }
theirs() {
  chromium --headless --no-sandbox --disable-gpu --disable-background-networking --disable-component-update \
    --disable-sync --no-first-run --user-data-dir="$work/profile" --allow-file-access-from-files --hide-scrollbars \
    --window-size=1600,2400 --virtual-time-budget=1000 --screenshot="$work/theirs.png" \
    "file://$work/pages/chart.html" >/dev/null 2>&1
}
seconds() {
  local start end
  start=$(date +%s%N)
  "$@"
  end=$(date +%s%N)
  printf '%d.%03d\n' $(((end - start) / 1000000000)) $((((end - start) / 1000000) % 1000))
}
ours; theirs # warm-up
: >"$work/a"; : >"$work/b"
for ((i = 0; i < runs; i++)); do
  seconds ours >>"$work/a"
  seconds theirs >>"$work/b"
done
median() { sort -n "$1" | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
echo "quenda-render wall s: $(tr '\n' ' ' <"$work/a")"
echo "mermaid+chromium wall s: $(tr '\n' ' ' <"$work/b")"
echo "median quenda-render $(median "$work/a") s, mermaid+chromium $(median "$work/b") s"
