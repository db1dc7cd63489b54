/*
 * Flattens Markdown into plain text. markdownToPlainText parses with BlockParser, then walks the
 * tree recursively: each block becomes one text piece, and each inline adds its visible text.
 * Top-level blocks and blockquote children are joined with blank lines, list item children with
 * single newlines. Blocks that yield empty text, such as dividers, are dropped before joining, so
 * they leave no extra separators.
 */
#include "markdown/markdown_plain_text.h"

#include "markdown/parser/block_parser.h"
#include "markdown/widgets/flow_builder.h"

#include <QStringList>

namespace quenda::markdown {

namespace {

// Declared ahead because addInline recurses into children through addInlines.
void addInlines(const MdInlineList& list, QString& out);

void addInline(const MdInline& node, QString& out) {
    // Formatting wrappers add only their children's text. Kinds not listed add nothing.
    switch (node.kind()) {
    case MdKind::text:
        out += node.as<MdText>()->text;
        break;
    case MdKind::bold:
        addInlines(node.as<MdBold>()->children, out);
        break;
    case MdKind::italic:
        addInlines(node.as<MdItalic>()->children, out);
        break;
    case MdKind::strikethrough:
        addInlines(node.as<MdStrikethrough>()->children, out);
        break;
    case MdKind::highlight:
        addInlines(node.as<MdHighlight>()->children, out);
        break;
    case MdKind::superscript:
        addInlines(node.as<MdSuperscript>()->children, out);
        break;
    case MdKind::subscript:
        addInlines(node.as<MdSubscript>()->children, out);
        break;
    case MdKind::underline:
        addInlines(node.as<MdUnderline>()->children, out);
        break;
    case MdKind::inlineCode:
        out += node.as<MdInlineCode>()->code;
        break;
    case MdKind::link:
        addInlines(node.as<MdLink>()->children, out);
        break;
    case MdKind::image:
        out += node.as<MdImage>()->alt;
        break;
    case MdKind::latexInline:
        out += node.as<MdLatexInline>()->latex.trimmed();
        break;
    case MdKind::emoji:
        // A shortcode emoji is replaced by the text emojiFor returns for its name.
        out += emojiFor(node.as<MdEmoji>()->name);
        break;
    case MdKind::footnoteRef:
        // A footnote reference keeps its id in brackets, for example "[1]".
        out += QLatin1Char('[') + node.as<MdFootnoteRef>()->id + QLatin1Char(']');
        break;
    case MdKind::lineBreak:
        out += QLatin1Char('\n');
        break;
    default:
        break;
    }
}

void addInlines(const MdInlineList& list, QString& out) {
    for (const MdInlinePtr& node : list)
        addInline(*node, out);
}

QString inlineText(const MdInlineList& list) {
    QString out;
    addInlines(list, out);
    return out;
}

// Prefixes every line after the first with `indent` (continuation lines of a list item).
QString indentFollowing(const QString& text, const QString& indent) {
    QString out = text;
    out.replace(QLatin1Char('\n'), QLatin1Char('\n') + indent);
    return out;
}

QString blocksText(const MdBlockList& blocks, const QString& separator);

QString blockText(const MdBlock& block) {
    switch (block.kind()) {
    case MdKind::heading:
        return inlineText(block.as<MdHeading>()->children);
    case MdKind::paragraph:
        return inlineText(block.as<MdParagraph>()->children);
    case MdKind::codeBlock:
        return block.as<MdCodeBlock>()->code;
    case MdKind::latexBlock:
        return block.as<MdLatexBlock>()->latex.trimmed();
    case MdKind::blockquote:
        return blocksText(block.as<MdBlockquote>()->children, QStringLiteral("\n\n"));
    case MdKind::list: {
        const MdList& list = *block.as<MdList>();
        QStringList items;
        // Numbering begins at the list's start. Checkbox items take a box marker but still advance
        // the number, so with start 3 the items read "3. " and "4. ".
        qint64 number = list.start;
        for (const MdListItemPtr& item : list.items) {
            QString marker;
            if (item->checked)
                marker = *item->checked ? QStringLiteral("☑ ") : QStringLiteral("☐ ");
            else if (list.ordered)
                marker = QString::number(number) + QStringLiteral(". ");
            else
                marker = QStringLiteral("• ");
            ++number;
            // Continuation lines are indented by the marker's width, so under "10. " they start
            // four spaces in, aligned with the item text.
            const QString indent(marker.size(), QLatin1Char(' '));
            items << marker + indentFollowing(blocksText(item->children, QStringLiteral("\n")), indent);
        }
        return items.join(QLatin1Char('\n'));
    }
    case MdKind::table: {
        QStringList rows;
        for (const MdTableRow& row : block.as<MdTable>()->rows) {
            QStringList cells;
            for (const MdTableCell& cell : row.cells)
                cells << inlineText(cell.content).trimmed();
            // Cells are trimmed and tab-separated; rows are joined by newlines.
            rows << cells.join(QLatin1Char('\t'));
        }
        return rows.join(QLatin1Char('\n'));
    }
    case MdKind::divider:
        return {};
    case MdKind::footnoteDef: {
        const MdFootnoteDef& f = *block.as<MdFootnoteDef>();
        // A footnote definition reads as "[id]: " followed by its text.
        return QLatin1Char('[') + f.id + QStringLiteral("]: ") + inlineText(f.content);
    }
    default:
        return {};
    }
}

QString blocksText(const MdBlockList& blocks, const QString& separator) {
    QStringList parts;
    for (const MdBlockPtr& block : blocks) {
        const QString text = blockText(*block);
        // Empty pieces are skipped so that they add no blank separators.
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(separator);
}

} // namespace

QString markdownToPlainText(const QString& markdown) {
    // The whole document is parsed on each call.
    return blocksText(BlockParser().parse(markdown), QStringLiteral("\n\n"));
}

} // namespace quenda::markdown
