#pragma once

// A reply as the reader sees it, without the Markdown syntax: the text of headings, paragraphs and
// quotes, list items behind their bullets, numbers or check boxes, tables as tab-separated rows,
// code and formulas by their source, links by their text, images by their description and emoji
// shortcodes as emoji. Blocks are separated by an empty line.

#include <QString>

namespace quenda::markdown {

QString markdownToPlainText(const QString& markdown);

} // namespace quenda::markdown
