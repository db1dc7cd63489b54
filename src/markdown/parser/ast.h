// The Markdown document tree: block nodes (MdBlock) and inline nodes (MdInline), plain immutable
// records held through shared pointers to const. A parent owns its children.
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quenda::markdown {

enum class MdKind {
    // blocks
    heading,
    paragraph,
    codeBlock,
    latexBlock,
    blockquote,
    list,
    listItem,
    table,
    divider,
    footnoteDef,
    // inlines
    text,
    bold,
    italic,
    strikethrough,
    highlight,
    inlineCode,
    link,
    image,
    latexInline,
    emoji,
    footnoteRef,
    lineBreak,
    superscript,
    subscript,
    underline,
};

class MdNode {
public:
    virtual ~MdNode() = default;
    MdNode(const MdNode&) = delete;
    MdNode& operator=(const MdNode&) = delete;

    MdKind kind() const { return _kind; }
    bool isBlock() const { return _kind < MdKind::text; }

    // The node as T when it is of T's kind, else nullptr.
    template <class T> const T* as() const {
        return _kind == T::nodeKind ? static_cast<const T*>(this) : nullptr;
    }

protected:
    explicit MdNode(MdKind kind) : _kind(kind) {}

private:
    MdKind _kind;
};

class MdBlock : public MdNode {
protected:
    using MdNode::MdNode;
};

class MdInline : public MdNode {
protected:
    using MdNode::MdNode;
};

using MdBlockPtr = std::shared_ptr<const MdBlock>;
using MdInlinePtr = std::shared_ptr<const MdInline>;
using MdBlockList = std::vector<MdBlockPtr>;
using MdInlineList = std::vector<MdInlinePtr>;

// ---- inline nodes ----

class MdText final : public MdInline {
public:
    static constexpr MdKind nodeKind = MdKind::text;
    explicit MdText(QString text) : MdInline(nodeKind), text(std::move(text)) {}
    const QString text;
};

// Strong, emphasis, strikethrough and highlight share one shape: a list of inline children.
template <MdKind K> class MdInlineContainer final : public MdInline {
public:
    static constexpr MdKind nodeKind = K;
    explicit MdInlineContainer(MdInlineList children) : MdInline(nodeKind), children(std::move(children)) {}
    const MdInlineList children;
};
using MdBold = MdInlineContainer<MdKind::bold>;
using MdItalic = MdInlineContainer<MdKind::italic>;
using MdStrikethrough = MdInlineContainer<MdKind::strikethrough>;
using MdHighlight = MdInlineContainer<MdKind::highlight>;
// Raised, lowered and underlined text, from the <sup>, <sub> and <u>/<ins> tags of a reply.
using MdSuperscript = MdInlineContainer<MdKind::superscript>;
using MdSubscript = MdInlineContainer<MdKind::subscript>;
using MdUnderline = MdInlineContainer<MdKind::underline>;

class MdInlineCode final : public MdInline {
public:
    static constexpr MdKind nodeKind = MdKind::inlineCode;
    explicit MdInlineCode(QString code) : MdInline(nodeKind), code(std::move(code)) {}
    const QString code;
};

class MdLink final : public MdInline {
public:
    static constexpr MdKind nodeKind = MdKind::link;
    MdLink(MdInlineList children, QString url)
        : MdInline(nodeKind), children(std::move(children)), url(std::move(url)) {}
    const MdInlineList children;
    const QString url;
};

class MdImage final : public MdInline {
public:
    static constexpr MdKind nodeKind = MdKind::image;
    MdImage(QString alt, QString url) : MdInline(nodeKind), alt(std::move(alt)), url(std::move(url)) {}
    const QString alt;
    const QString url;
};

class MdLatexInline final : public MdInline {
public:
    static constexpr MdKind nodeKind = MdKind::latexInline;
    MdLatexInline(QString latex, bool isDisplay)
        : MdInline(nodeKind), latex(std::move(latex)), isDisplay(isDisplay) {}
    const QString latex;
    const bool isDisplay;
};

class MdEmoji final : public MdInline {
public:
    static constexpr MdKind nodeKind = MdKind::emoji;
    explicit MdEmoji(QString name) : MdInline(nodeKind), name(std::move(name)) {}
    const QString name;
};

class MdFootnoteRef final : public MdInline {
public:
    static constexpr MdKind nodeKind = MdKind::footnoteRef;
    explicit MdFootnoteRef(QString id) : MdInline(nodeKind), id(std::move(id)) {}
    const QString id;
};

// A hard line break; every break is the one shared instance.
class MdLineBreak final : public MdInline {
public:
    static constexpr MdKind nodeKind = MdKind::lineBreak;
    static const std::shared_ptr<const MdLineBreak>& instance();
    MdLineBreak() : MdInline(nodeKind) {}
};

// ---- block nodes ----

class MdHeading final : public MdBlock {
public:
    static constexpr MdKind nodeKind = MdKind::heading;
    MdHeading(int level, MdInlineList children)
        : MdBlock(nodeKind), level(level), children(std::move(children)) {}
    const int level; // 1 to 6
    const MdInlineList children;
};

class MdParagraph final : public MdBlock {
public:
    static constexpr MdKind nodeKind = MdKind::paragraph;
    explicit MdParagraph(MdInlineList children) : MdBlock(nodeKind), children(std::move(children)) {}
    const MdInlineList children;
};

class MdCodeBlock final : public MdBlock {
public:
    static constexpr MdKind nodeKind = MdKind::codeBlock;
    MdCodeBlock(QString code, std::optional<QString> language, bool closed = true)
        : MdBlock(nodeKind), code(std::move(code)), language(std::move(language)), closed(closed) {}
    const QString code;                    // lines joined with "\n"
    const std::optional<QString> language; // none when the fence names no language
    const bool closed;                     // false while the text ends before the closing fence
};

class MdLatexBlock final : public MdBlock {
public:
    static constexpr MdKind nodeKind = MdKind::latexBlock;
    explicit MdLatexBlock(QString latex) : MdBlock(nodeKind), latex(std::move(latex)) {}
    const QString latex; // lines joined with "\n"
};

class MdBlockquote final : public MdBlock {
public:
    static constexpr MdKind nodeKind = MdKind::blockquote;
    explicit MdBlockquote(MdBlockList children) : MdBlock(nodeKind), children(std::move(children)) {}
    const MdBlockList children;
};

class MdListItem final : public MdBlock {
public:
    static constexpr MdKind nodeKind = MdKind::listItem;
    MdListItem(MdBlockList children, std::optional<bool> checked)
        : MdBlock(nodeKind), children(std::move(children)), checked(checked) {}
    const MdBlockList children;        // the first is the MdParagraph of the item's own line
    const std::optional<bool> checked; // none unless a task item
};
using MdListItemPtr = std::shared_ptr<const MdListItem>;

class MdList final : public MdBlock {
public:
    static constexpr MdKind nodeKind = MdKind::list;
    MdList(bool ordered, qint64 start, std::vector<MdListItemPtr> items)
        : MdBlock(nodeKind), ordered(ordered), start(start), items(std::move(items)) {}
    const bool ordered;
    const qint64 start; // number of the first item; 1 unless an ordered list says otherwise
    const std::vector<MdListItemPtr> items;
};

enum class MdTableAlign { left, center, right };

struct MdTableCell {
    MdInlineList content;
};

struct MdTableRow {
    std::vector<MdTableCell> cells;
    bool isHeader = false;
};

class MdTable final : public MdBlock {
public:
    static constexpr MdKind nodeKind = MdKind::table;
    MdTable(std::vector<MdTableRow> rows, std::vector<MdTableAlign> alignments)
        : MdBlock(nodeKind), rows(std::move(rows)), alignments(std::move(alignments)) {}
    const std::vector<MdTableRow> rows;         // the header row first
    const std::vector<MdTableAlign> alignments; // one per header cell
};

// A thematic break; every divider is the one shared instance.
class MdDivider final : public MdBlock {
public:
    static constexpr MdKind nodeKind = MdKind::divider;
    static const std::shared_ptr<const MdDivider>& instance();
    MdDivider() : MdBlock(nodeKind) {}
};

class MdFootnoteDef final : public MdBlock {
public:
    static constexpr MdKind nodeKind = MdKind::footnoteDef;
    MdFootnoteDef(QString id, MdInlineList content)
        : MdBlock(nodeKind), id(std::move(id)), content(std::move(content)) {}
    const QString id;
    const MdInlineList content;
};

} // namespace quenda::markdown
