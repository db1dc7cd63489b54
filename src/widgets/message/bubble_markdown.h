#pragma once

// The Markdown look of assistant replies (derived from the application's colours) and their
// configuration: folded long code, links to the system browser, diagram export to a chosen file.

#include "markdown/markdown_config.h"
#include "markdown/markdown_theme.h"

#include <QHash>

class QWidget;

namespace quenda {

struct AppTheme;

// At the conversation's text size (`TextScale`).
markdown::MarkdownTheme bubbleMarkdownTheme(const AppTheme& theme);
// Multiplies the theme's font sizes and spacing by `factor`.
void scaleMarkdownText(markdown::MarkdownTheme& theme, double factor);
// `owner` shows the notices and parents the save dialog.
markdown::MarkdownConfig bubbleMarkdownConfig(QWidget* owner);

// Which code blocks of a message the user unfolded, by message id: kept outside the bubbles so a
// rebuilt list shows them as they were.
QHash<int, bool>& codeBlockStatesFor(const QString& messageId);

} // namespace quenda
