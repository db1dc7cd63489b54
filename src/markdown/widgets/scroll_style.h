// The sideways scroll bars inside a reply (wide code, tables, formulas, diagrams): a thin rounded
// handle in the reply's text colour over a clear track, so they suit the light and the dark theme
// alike instead of showing the platform's light bar.
#pragma once

#include "markdown/markdown_theme.h"

class QScrollArea;

namespace quenda::markdown {

// A style sheet giving such bars to the scroll areas inside a widget (for widgets that make their
// scroll areas later, as the diagram view does).
QString replyScrollStyle(const MarkdownTheme& theme);
// Gives `area` such bars (through one shared style per colour: no style sheet to parse for each
// block of a streamed reply) and clears the backgrounds of its viewport and content.
void styleReplyScrollArea(QScrollArea* area, const MarkdownTheme& theme);

} // namespace quenda::markdown
