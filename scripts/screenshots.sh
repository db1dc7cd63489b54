#!/usr/bin/env bash
# Screenshots of the chat screen (light and dark, empty and with a conversation, the settings
# dialog, the history after a restart, an MCP call card and the MCP page, the model editor and an
# answer for each model API, a web search answer, a reply's actions and the edit bar of a question,
# the conversation search's results and an opened match, larger conversation text) from the real
# app under Xvfb, and of the history
# panel, settings dialog, quick-input manager, update and web search dialogs, the model page and
# editor (wide and narrow) and a rich Markdown reply in both themes from the window drawn
# offscreen, into the folder given (default: build/screenshots). The same rich reply is also drawn
# by quenda-render and by a browser Markdown viewer (headless chromium with marked, KaTeX and
# mermaid from node_modules) into markdown_compare/ for side-by-side viewing.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
scripts/deps.sh test
scripts/build.sh --target quenda --target test_app --target test_widgets --target quenda-render
mkdir -p "$out"
app_dir=$(mktemp -d)
trap 'rm -rf "$app_dir"' EXIT
QUENDA_SCREENSHOT_DIR="$out" QUENDA_APP_DIR="$app_dir" QUENDA_CONFIG_KEY=quenda-test-key-0123456789abcdef \
  build/tests/app/test_app --gtest_filter='Themes/EndToEnd.*:Themes/McpAgent.*:Apis/ModelEditorEndToEnd.*:WebSearchEndToEnd.*:Themes/EditRegenerateEndToEnd.*:Themes/SearchEndToEnd.*'
QT_QPA_PLATFORM=offscreen QUENDA_WIDGET_SHOTS="$out" QUENDA_APP_DIR="$app_dir/widgets" \
  QUENDA_CONFIG_KEY=quenda-test-key-0123456789abcdef \
  build/tests/widgets/test_widgets --gtest_filter='Themes/DialogScreens.*:MessageMarkdown.RichReplyDrawsInBothThemes:SearchUi.SettingsDialogListsTheShortcuts'
if command -v chromium >/dev/null && [ -d node_modules/marked ] && [ -d node_modules/katex ] && [ -d node_modules/mermaid ]; then
  QT_QPA_PLATFORM=offscreen bench/markdown_view/compare/compare.sh tests/markdown_view/fixtures/rich_reply.md \
    "$out/markdown_compare" >/dev/null
else
  echo "markdown_compare skipped: needs chromium and npm ci (marked, katex, mermaid)" >&2
fi
ls "$out" "$out/markdown_compare" 2>/dev/null
