// The sideways scroll bars inside a reply (wide code, tables, formulas, diagrams): a thin rounded
// handle in the reply's text colour over a clear track, so they suit the light and the dark theme
// alike instead of showing the platform's light bar.
#pragma once

#include "markdown/markdown_theme.h"

class QScrollArea;

namespace quenda::markdown {

// The style sheet of such a scroll area (its background clear, its bars thin and themed).
QString replyScrollStyle(const MarkdownTheme& theme);
// Applies it to `area` and clears the backgrounds of its viewport and content.
void styleReplyScrollArea(QScrollArea* area, const MarkdownTheme& theme);

} // namespace quenda::markdown
