/*
 * Renders parsed Markdown trees for tests in two forms: `dump` gives a compact one-line notation
 * used as the expected strings in the parser tests, and `toHtml` gives HTML.
 * `dumpInline`/`dumpBlock` and `inlineHtml`/`blockHtml` each switch on the node's kind and recurse
 * through the public list overloads, so a nested tree is walked depth-first. Blockquotes and list
 * items recurse back through `toHtml`. Escaping is kept apart per form: `quoted` for the notation
 * and `escapeHtml` for HTML. A kind missing from a switch shows as "?" in the notation and as
 * nothing in HTML.
 */
#include "md_dump.h"

#include <QStringList>

namespace quenda::markdown::test {
namespace {

// Backslashes are doubled first, so the backslashes added for newlines and quotes are not doubled
// again. For example, `a"b`, a newline, then `c` becomes `"a\"b\nc"`, and a dump always stays on a
// single line.
QString quoted(const QString& s) {
    QString out = s;
    out.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'"', QStringLiteral("\\\""));
    return u'"' + out + u'"';
}

// Container kinds print as tag(children) with the children space-joined. Link and image URLs go
// between angle brackets unquoted and unescaped, so a URL holding a newline prints it as is. Image
// alt text is quoted as plain text rather than shown as children.
QString dumpInline(const MdInline& node) {
    switch (node.kind()) {
    case MdKind::text:
        return quoted(node.as<MdText>()->text);
    case MdKind::bold:
        return "b(" + dump(node.as<MdBold>()->children) + ")";
    case MdKind::italic:
        return "i(" + dump(node.as<MdItalic>()->children) + ")";
    case MdKind::strikethrough:
        return "s(" + dump(node.as<MdStrikethrough>()->children) + ")";
    case MdKind::highlight:
        return "mark(" + dump(node.as<MdHighlight>()->children) + ")";
    case MdKind::superscript:
        return "sup(" + dump(node.as<MdSuperscript>()->children) + ")";
    case MdKind::subscript:
        return "sub(" + dump(node.as<MdSubscript>()->children) + ")";
    case MdKind::underline:
        return "u(" + dump(node.as<MdUnderline>()->children) + ")";
    case MdKind::inlineCode:
        return "code" + quoted(node.as<MdInlineCode>()->code);
    case MdKind::link: {
        auto link = node.as<MdLink>();
        return "link<" + link->url + ">(" + dump(link->children) + ")";
    }
    case MdKind::image: {
        auto image = node.as<MdImage>();
        return "img<" + image->url + ">" + quoted(image->alt);
    }
    case MdKind::latexInline: {
        auto latex = node.as<MdLatexInline>();
        // The `isDisplay` flag alone picks the prefix: `$$` for display, `$` for inline.
        return (latex->isDisplay ? "$$" : "$") + quoted(latex->latex);
    }
    case MdKind::emoji:
        return ":" + node.as<MdEmoji>()->name + ":";
    case MdKind::footnoteRef:
        return "fn<" + node.as<MdFootnoteRef>()->id + ">";
    case MdKind::lineBreak:
        return QStringLiteral("br");
    default:
        return QStringLiteral("?");
    }
}

// A header row prints as hdr(...) and any other row as row(...), with cells separated by `|`. An
// empty cell leaves nothing between its separators.
QString dumpCells(const MdTableRow& row) {
    QStringList cells;
    for (const MdTableCell& cell : row.cells)
        cells << dump(cell.content);
    return (row.isHeader ? "hdr(" : "row(") + cells.join(u'|') + ")";
}

// Each block kind has its own tag. Lists print ol followed by their start number (e.g. ol3{...})
// or ul, with each item dumped as a block and the items space-joined.
QString dumpBlock(const MdBlock& node) {
    switch (node.kind()) {
    case MdKind::heading: {
        auto heading = node.as<MdHeading>();
        return "h" + QString::number(heading->level) + "(" + dump(heading->children) + ")";
    }
    case MdKind::paragraph:
        return "p(" + dump(node.as<MdParagraph>()->children) + ")";
    case MdKind::codeBlock: {
        auto code = node.as<MdCodeBlock>();
        return (code->language ? "pre<" + *code->language + ">" : QStringLiteral("pre")) + quoted(code->code);
    }
    case MdKind::latexBlock:
        return "math" + quoted(node.as<MdLatexBlock>()->latex);
    case MdKind::blockquote:
        return "quote{" + dump(node.as<MdBlockquote>()->children) + "}";
    case MdKind::list: {
        auto list = node.as<MdList>();
        QStringList items;
        for (const auto& item : list->items)
            items << dumpBlock(*item);
        return (list->ordered ? "ol" + QString::number(list->start) : QStringLiteral("ul")) + "{" +
               items.join(u' ') + "}";
    }
    case MdKind::listItem: {
        auto item = node.as<MdListItem>();
        // `checked` is optional: absent gives no mark, true gives [x] and false gives [ ].
        QString mark = !item->checked   ? QString()
                       : *item->checked ? QStringLiteral("[x]")
                                        : QStringLiteral("[ ]");
        return "li" + mark + "{" + dump(item->children) + "}";
    }
    case MdKind::table: {
        auto table = node.as<MdTable>();
        QString aligns;
        for (MdTableAlign a : table->alignments)
            aligns += a == MdTableAlign::left ? u'l' : a == MdTableAlign::center ? u'c' : u'r';
        QStringList rows;
        for (const MdTableRow& row : table->rows)
            rows << dumpCells(row);
        return "table[" + aligns + "]{" + rows.join(u' ') + "}";
    }
    case MdKind::divider:
        return QStringLiteral("hr");
    case MdKind::footnoteDef: {
        auto def = node.as<MdFootnoteDef>();
        return "fndef<" + def->id + ">(" + dump(def->content) + ")";
    }
    default:
        return QStringLiteral("?");
    }
}

// Replaces only `&`, `<`, `>` and `"`; the single quote passes through. The reserve covers the
// common case where nothing needs escaping.
QString escapeHtml(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Declared ahead because the single-node overload below recurses into the list overload.
QString inlineHtml(const MdInlineList& nodes);

QString inlineHtml(const MdInline& node) {
    switch (node.kind()) {
    case MdKind::text:
        return escapeHtml(node.as<MdText>()->text);
    case MdKind::bold:
        return "<strong>" + inlineHtml(node.as<MdBold>()->children) + "</strong>";
    case MdKind::italic:
        return "<em>" + inlineHtml(node.as<MdItalic>()->children) + "</em>";
    case MdKind::strikethrough:
        return "<del>" + inlineHtml(node.as<MdStrikethrough>()->children) + "</del>";
    case MdKind::highlight:
        return "<mark>" + inlineHtml(node.as<MdHighlight>()->children) + "</mark>";
    case MdKind::superscript:
        return "<sup>" + inlineHtml(node.as<MdSuperscript>()->children) + "</sup>";
    case MdKind::subscript:
        return "<sub>" + inlineHtml(node.as<MdSubscript>()->children) + "</sub>";
    case MdKind::underline:
        return "<u>" + inlineHtml(node.as<MdUnderline>()->children) + "</u>";
    case MdKind::inlineCode:
        return "<code>" + escapeHtml(node.as<MdInlineCode>()->code) + "</code>";
    case MdKind::link: {
        auto link = node.as<MdLink>();
        return "<a href=\"" + escapeHtml(link->url) + "\">" + inlineHtml(link->children) + "</a>";
    }
    case MdKind::image: {
        auto image = node.as<MdImage>();
        return "<img src=\"" + escapeHtml(image->url) + "\" alt=\"" + escapeHtml(image->alt) + "\" />";
    }
    case MdKind::latexInline: {
        auto latex = node.as<MdLatexInline>();
        return QStringLiteral("<span class=\"math %1\">%2</span>")
            .arg(latex->isDisplay ? "display" : "inline", escapeHtml(latex->latex));
    }
    case MdKind::emoji:
        return "<span class=\"emoji\">" + escapeHtml(node.as<MdEmoji>()->name) + "</span>";
    case MdKind::footnoteRef:
        return "<sup>" + escapeHtml(node.as<MdFootnoteRef>()->id) + "</sup>";
    // A hard break emits the tag followed by a newline, so the HTML source breaks where the text
    // does.
    case MdKind::lineBreak:
        return QStringLiteral("<br />\n");
    default:
        return {};
    }
}

QString inlineHtml(const MdInlineList& nodes) {
    QString out;
    for (const auto& node : nodes)
        out += inlineHtml(*node);
    return out;
}

QString blockHtml(const MdBlock& node) {
    switch (node.kind()) {
    case MdKind::heading: {
        auto heading = node.as<MdHeading>();
        const QString tag = "h" + QString::number(heading->level);
        return "<" + tag + ">" + inlineHtml(heading->children) + "</" + tag + ">\n";
    }
    case MdKind::paragraph:
        return "<p>" + inlineHtml(node.as<MdParagraph>()->children) + "</p>\n";
    case MdKind::codeBlock: {
        auto code = node.as<MdCodeBlock>();
        // The language string is escaped because it is placed inside an attribute value.
        QString open = code->language ? "<pre><code class=\"language-" + escapeHtml(*code->language) + "\">"
                                      : QStringLiteral("<pre><code>");
        QString body = escapeHtml(code->code);
        // Only non-empty code gets a trailing newline; an empty block gives
        // `<pre><code></code></pre>` with nothing between the tags.
        if (!body.isEmpty())
            body += u'\n';
        return open + body + "</code></pre>\n";
    }
    case MdKind::latexBlock:
        return "<div class=\"math\">" + escapeHtml(node.as<MdLatexBlock>()->latex) + "</div>\n";
    case MdKind::blockquote:
        // Quote contents are blocks, so this recurses through `toHtml` rather than `blockHtml`,
        // and the opening tag gets its own line.
        return "<blockquote>\n" + toHtml(node.as<MdBlockquote>()->children) + "</blockquote>\n";
    case MdKind::list: {
        auto list = node.as<MdList>();
        // Ordered lists starting at 1 omit the attribute. A list starting at 3 opens as `<ol
        // start="3">`.
        QString open = !list->ordered     ? QStringLiteral("<ul>\n")
                       : list->start == 1 ? QStringLiteral("<ol>\n")
                                          : "<ol start=\"" + QString::number(list->start) + "\">\n";
        QString out = open;
        for (const auto& item : list->items)
            out += blockHtml(*item);
        return out + (list->ordered ? "</ol>\n" : "</ul>\n");
    }
    case MdKind::listItem: {
        auto item = node.as<MdListItem>();
        QString box;
        // A checkbox is written only when `checked` has a value; a ticked box adds `checked=""`
        // and both stay disabled.
        if (item->checked)
            box = *item->checked ? "<input checked=\"\" disabled=\"\" type=\"checkbox\" /> "
                                 : "<input disabled=\"\" type=\"checkbox\" /> ";
        return "<li>" + box + toHtml(item->children) + "</li>\n";
    }
    case MdKind::table: {
        auto table = node.as<MdTable>();
        QString out = QStringLiteral("<table>\n");
        for (const MdTableRow& row : table->rows) {
            out += QStringLiteral("<tr>\n");
            // Each cell reads the alignment at its own column index; header rows use th and the
            // others td.
            for (size_t c = 0; c < row.cells.size(); ++c) {
                const char* tag = row.isHeader ? "th" : "td";
                const MdTableAlign a = table->alignments[c];
                // Left alignment adds no attribute; center and every other value add an explicit
                // align attribute.
                QString align = a == MdTableAlign::left     ? QString()
                                : a == MdTableAlign::center ? QStringLiteral(" align=\"center\"")
                                                            : QStringLiteral(" align=\"right\"");
                // `%1` is the tag name, used for both the opening and closing tag; `%2` is the
                // alignment attribute or empty.
                out += QStringLiteral("<%1%2>%3</%1>\n").arg(tag, align, inlineHtml(row.cells[c].content));
            }
            out += QStringLiteral("</tr>\n");
        }
        return out + "</table>\n";
    }
    case MdKind::divider:
        return QStringLiteral("<hr />\n");
    case MdKind::footnoteDef: {
        auto def = node.as<MdFootnoteDef>();
        return "<div class=\"footnote\" id=\"" + escapeHtml(def->id) + "\">" + inlineHtml(def->content) +
               "</div>\n";
    }
    default:
        return {};
    }
}

} // namespace

// Nodes are space-joined, so the empty list dumps as the empty string, which is what the "empty"
// grammar case expects.
QString dump(const MdInlineList& nodes) {
    QStringList parts;
    for (const auto& node : nodes)
        parts << dumpInline(*node);
    return parts.join(u' ');
}

// Blocks are space-joined in the same way as inline nodes, keeping a whole document on one line.
QString dump(const MdBlockList& blocks) {
    QStringList parts;
    for (const auto& block : blocks)
        parts << dumpBlock(*block);
    return parts.join(u' ');
}

// Each block's HTML already ends in a newline, so plain concatenation gives one block per line.
QString toHtml(const MdBlockList& blocks) {
    QString out;
    for (const auto& block : blocks)
        out += blockHtml(*block);
    return out;
}

} // namespace quenda::markdown::test
