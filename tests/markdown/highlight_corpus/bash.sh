#!/usr/bin/env bash
# Builds the release archive and uploads it when the tag matches.
set -euo pipefail

readonly VERSION="${1:-$(git describe --tags --abbrev=0)}"
BUILD_DIR=${BUILD_DIR:-build}
declare -a TARGETS=(linux-x64 linux-arm64 darwin-x64)

log() { printf '[%s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }

cleanup() {
  local code=$?
  rm -rf "$TMP_DIR"
  exit $code
}
trap cleanup EXIT INT TERM

TMP_DIR=$(mktemp -d)
for target in "${TARGETS[@]}"; do
  log "building $target"
  if [[ "$target" == darwin-* ]] && ! command -v xcrun >/dev/null 2>&1; then
    log "skipping $target: no xcrun"
    continue
  fi
  make -C "$BUILD_DIR" TARGET="$target" -j"$(nproc)" || { log "failed: $target"; exit 1; }
  tar -czf "$TMP_DIR/app-$VERSION-$target.tar.gz" -C "$BUILD_DIR/out/$target" .
done

case "$VERSION" in
  v[0-9]*.[0-9]*.[0-9]*) channel=stable ;;
  *-rc*) channel=beta ;;
  *) channel=nightly ;;
esac

count=0
while read -r file; do
  sha256sum "$file" >> "$TMP_DIR/SHA256SUMS"
  count=$((count + 1))
done < <(find "$TMP_DIR" -name '*.tar.gz' | sort)

cat > "$TMP_DIR/notes.md" <<EOF2
Release $VERSION ($channel), $count archives.
EOF2

if [ "$count" -gt 0 ] && [ -n "${UPLOAD_TOKEN:-}" ]; then
  curl -fsS -H "Authorization: Bearer $UPLOAD_TOKEN" \
    -F "files=@$TMP_DIR/SHA256SUMS" "https://example.com/upload?channel=$channel"
fi
echo "done: $count archives" | tee -a release.log
