// Fuzzes the Markdown block and inline parsers: no crash, hang or sanitizer report, and the tree
// keeps its shape (no null nodes, heading levels 1 to 6, table rows as wide as the header, lists
// with items whose first child is a paragraph). The first byte picks how the rest is read: UTF-8
// text, or raw UTF-16 code units (which reach lone surrogates and any code point directly).
#include "markdown/parser/block_parser.h"
#include "markdown/parser/inline_parser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace quenda::markdown;

namespace {

// Aborting turns any broken rule into a crash that the fuzzer records with its input.
void require(bool condition) {
    if (!condition)
        std::abort();
}

// Declared ahead because checkInline and checkInlines recurse into each other.
void checkInlines(const MdInlineList& nodes);

// Container inline kinds recurse into their children; a link must also carry a non-empty URL, and
// a text node non-empty text.
void checkInline(const MdInline& node) {
    switch (node.kind()) {
    case MdKind::bold:
        checkInlines(node.as<MdBold>()->children);
        break;
    case MdKind::italic:
        checkInlines(node.as<MdItalic>()->children);
        break;
    case MdKind::strikethrough:
        checkInlines(node.as<MdStrikethrough>()->children);
        break;
    case MdKind::highlight:
        checkInlines(node.as<MdHighlight>()->children);
        break;
    case MdKind::superscript:
        checkInlines(node.as<MdSuperscript>()->children);
        break;
    case MdKind::subscript:
        checkInlines(node.as<MdSubscript>()->children);
        break;
    case MdKind::underline:
        checkInlines(node.as<MdUnderline>()->children);
        break;
    case MdKind::link:
        checkInlines(node.as<MdLink>()->children);
        require(!node.as<MdLink>()->url.isEmpty());
        break;
    case MdKind::text:
        require(!node.as<MdText>()->text.isEmpty());
        break;
    default:
        // Other inline kinds have no children checked here; they must only not be block nodes.
        require(!node.isBlock());
    }
}

void checkInlines(const MdInlineList& nodes) {
    for (const auto& node : nodes) {
        // A null entry aborts before it is dereferenced.
        require(node != nullptr);
        checkInline(*node);
    }
}

// Every entry must be a non-null block node; kinds without a case below pass with no further
// check.
void checkBlocks(const MdBlockList& blocks) {
    for (const auto& block : blocks) {
        require(block != nullptr && block->isBlock());
        switch (block->kind()) {
        case MdKind::heading:
            require(block->as<MdHeading>()->level >= 1 && block->as<MdHeading>()->level <= 6);
            checkInlines(block->as<MdHeading>()->children);
            break;
        case MdKind::paragraph:
            checkInlines(block->as<MdParagraph>()->children);
            break;
        case MdKind::blockquote:
            checkBlocks(block->as<MdBlockquote>()->children);
            break;
        case MdKind::list:
            require(!block->as<MdList>()->items.empty());
            for (const auto& item : block->as<MdList>()->items) {
                // Each item needs at least one child, and the first must cast to a paragraph; the
                // item's children are then checked as blocks.
                require(!item->children.empty() && item->children[0]->as<MdParagraph>());
                checkBlocks(item->children);
            }
            break;
        case MdKind::table: {
            const MdTable* table = block->as<MdTable>();
            // The first row is the header, and every row, header included, has exactly one cell
            // per column alignment.
            require(!table->rows.empty() && table->rows[0].isHeader);
            for (const MdTableRow& row : table->rows) {
                require(row.cells.size() == table->alignments.size());
                for (const MdTableCell& cell : row.cells)
                    checkInlines(cell.content);
            }
            break;
        }
        case MdKind::footnoteDef:
            checkInlines(block->as<MdFootnoteDef>()->content);
            break;
        default:
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    QString text;
    if (data[0] & 1) {
        // In UTF-16 mode an odd trailing byte is dropped: 7 input bytes leave 6 after the mode
        // byte, which give 3 code units.
        text.resize(qsizetype((size - 1) / 2));
        std::memcpy(text.data(), data + 1, size_t(text.size()) * 2);
    } else {
        text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    }
    // Built once and shared across all inputs; they are const, so parse is called on const
    // objects.
    static const BlockParser blocks;
    static const InlineParser inlines;
    // The same text also goes straight through the inline parser, reaching inline rules outside
    // any block context.
    checkBlocks(blocks.parse(text));
    checkInlines(inlines.parse(text));
    return 0;
}
