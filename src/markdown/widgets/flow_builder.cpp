/*
 * Turns Markdown inline nodes into TextFlow objects backed by a QTextDocument. newDocument sets up
 * an empty, unpaged document and a cursor at its start. build then walks the inline tree through
 * addList and addInline, and each node inserts styled text or an object-replacement character at
 * that one shared cursor; styles are merged on the way down and a link target is handed to every
 * descendant. The embedded objects collected in the Run go, with the document, to the TextFlow.
 * plain and appendPlain skip the tree and write in one style, so a streamed code block can grow at
 * its end.
 */
#include "markdown/widgets/flow_builder.h"

#include "markdown/widgets/inline_objects.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>

namespace quenda::markdown {

QString emojiFor(const QString& name) {
    // A function-local static, built once on the first call and then shared by every later call.
    static const QHash<QString, QString> table = {
        {QStringLiteral("smile"), QStringLiteral("😊")},
        {QStringLiteral("heart"), QStringLiteral("\u2764\uFE0F")},
        {QStringLiteral("star"), QStringLiteral("⭐")},
        {QStringLiteral("fire"), QStringLiteral("🔥")},
        {QStringLiteral("rocket"), QStringLiteral("🚀")},
        {QStringLiteral("thumbsup"), QStringLiteral("👍")},
        {QStringLiteral("thumbsdown"), QStringLiteral("👎")},
        {QStringLiteral("check"), QStringLiteral("✅")},
        {QStringLiteral("x"), QStringLiteral("❌")},
        {QStringLiteral("warning"), QStringLiteral("\u26A0\uFE0F")},
        // The GitHub names models write most.
        {QStringLiteral("white_check_mark"), QStringLiteral("✅")},
        {QStringLiteral("heavy_check_mark"), QStringLiteral("\u2714\uFE0F")},
        {QStringLiteral("+1"), QStringLiteral("👍")},
        {QStringLiteral("-1"), QStringLiteral("👎")},
        {QStringLiteral("tada"), QStringLiteral("🎉")},
        {QStringLiteral("sparkles"), QStringLiteral("✨")},
        {QStringLiteral("bulb"), QStringLiteral("💡")},
        {QStringLiteral("memo"), QStringLiteral("📝")},
        {QStringLiteral("100"), QStringLiteral("💯")},
        {QStringLiteral("eyes"), QStringLiteral("👀")},
        {QStringLiteral("bug"), QStringLiteral("🐛")},
        {QStringLiteral("zap"), QStringLiteral("⚡")},
        {QStringLiteral("lock"), QStringLiteral("🔒")},
        {QStringLiteral("key"), QStringLiteral("🔑")},
        {QStringLiteral("books"), QStringLiteral("📚")},
        {QStringLiteral("wrench"), QStringLiteral("🔧")},
        {QStringLiteral("hammer"), QStringLiteral("🔨")},
        {QStringLiteral("gear"), QStringLiteral("\u2699\uFE0F")},
        {QStringLiteral("package"), QStringLiteral("📦")},
        {QStringLiteral("point_right"), QStringLiteral("👉")},
        {QStringLiteral("smiley"), QStringLiteral("😃")},
        {QStringLiteral("wink"), QStringLiteral("😉")},
        {QStringLiteral("thinking"), QStringLiteral("🤔")},
        {QStringLiteral("pray"), QStringLiteral("🙏")},
        {QStringLiteral("clap"), QStringLiteral("👏")},
        {QStringLiteral("muscle"), QStringLiteral("💪")},
        {QStringLiteral("star2"), QStringLiteral("🌟")},
        {QStringLiteral("red_circle"), QStringLiteral("🔴")},
        {QStringLiteral("green_circle"), QStringLiteral("🟢")},
        {QStringLiteral("information_source"), QStringLiteral("\u2139\uFE0F")},
        {QStringLiteral("question"), QStringLiteral("❓")},
        {QStringLiteral("exclamation"), QStringLiteral("❗")},
        {QStringLiteral("no_entry"), QStringLiteral("⛔")},
        {QStringLiteral("arrow_right"), QStringLiteral("\u27A1\uFE0F")},
        {QStringLiteral("chart_with_upwards_trend"), QStringLiteral("📈")},
        {QStringLiteral("computer"), QStringLiteral("💻")},
        {QStringLiteral("globe_with_meridians"), QStringLiteral("🌐")},
        {QStringLiteral("hourglass"), QStringLiteral("⌛")},
        {QStringLiteral("stop_sign"), QStringLiteral("🛑")},
        {QStringLiteral("heavy_plus_sign"), QStringLiteral("➕")},
        {QStringLiteral("pushpin"), QStringLiteral("📌")},
        {QStringLiteral("link"), QStringLiteral("🔗")},
    };
    // The lookup is exact and case-sensitive, so "Smile" misses and comes back as ":Smile:": the
    // shortcode stays readable rather than vanishing.
    const auto it = table.constFind(name);
    return it != table.constEnd() ? *it : QLatin1Char(':') + name + QLatin1Char(':');
}

bool isFollowableLink(const QString& url) {
    // Blanks around the URL are trimmed before parsing, and strict mode marks a URL with stray
    // characters as invalid, which refuses it outright.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    // Lower-casing makes the scheme test case-insensitive, so "HTTPS" passes; any other scheme, or
    // a relative link with no scheme, ends in false.
    const QString scheme = parsed.scheme().toLower();
    // A mail link needs something after the colon: "mailto:" alone has an empty path and is
    // refused.
    if (scheme == QLatin1String("mailto"))
        return !parsed.path().isEmpty();
    // A web link needs a host, so "http:" with nothing after it fails as well.
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !parsed.host().isEmpty();
}

namespace {

// Fields the style leaves unset fall back to the given colour, no strike-through and no underline;
// the background is set only when the style has one, otherwise the format carries none.
QTextCharFormat charFormat(const MdTextStyle& s, const QColor& fallbackColor) {
    QTextCharFormat f;
    // FontPropertiesAll makes the style's font replace every font property, not only those the
    // font marks as explicitly set.
    f.setFont(s.font(), QTextCharFormat::FontPropertiesAll);
    f.setForeground(s.color.value_or(fallbackColor));
    f.setFontStrikeOut(s.lineThrough.value_or(false));
    f.setFontUnderline(s.underline.value_or(false));
    if (s.background)
        f.setBackground(*s.background);
    return f;
}

// Returns the document every flow starts from, with `cursor` at its start and the base block
// format already applied; undo history is off and the margin is zero, so text starts at the flow's
// own origin.
std::unique_ptr<QTextDocument> newDocument(const MdTextStyle& base, Qt::Alignment alignment, bool noWrap,
                                           QTextCursor& cursor) {
    auto doc = std::make_unique<QTextDocument>();
    doc->setUndoRedoEnabled(false);
    doc->setDocumentMargin(0);
    doc->setDefaultFont(base.font());
    QTextOption option = doc->defaultTextOption();
    // When wrapping, a word wider than the line is broken anywhere; noWrap keeps each line whole,
    // however wide.
    option.setWrapMode(noWrap ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(alignment);
    doc->setDefaultTextOption(option);
    registerInlineObjects(doc.get());
    // No page yet: the document is laid out once, by its flow, not after every piece put in.
    doc->setPageSize(QSizeF(0, 0));
    cursor = QTextCursor(doc.get());
    QTextBlockFormat block;
    block.setAlignment(alignment);
    // lineHeight is a factor of the font size: 1.5 with no size set gives round(1.5 × 16) = 24 as
    // a minimum, so a line with taller content, such as a formula, can still grow past it.
    if (base.lineHeight)
        block.setLineHeight(std::round(*base.lineHeight * base.sizeOr(16)), QTextBlockFormat::MinimumHeight);
    cursor.setBlockFormat(block);
    return doc;
}

} // namespace

// State of one build call: the single cursor every node writes at, the inline objects created so
// far (moved into the TextFlow at the end, so the addresses stored in the document stay valid),
// the options, and the colour used when a style sets none.
struct FlowBuilder::Run {
    QTextCursor cursor;
    std::vector<InlineObjectPtr> objects;
    FlowOptions options;
    QColor fallbackColor;
};

std::unique_ptr<TextFlow> FlowBuilder::plain(const QString& text, const MdTextStyle& style,
                                             const QColor& fallbackColor, bool noWrap) {
    QTextCursor cursor;
    auto doc = newDocument(style, Qt::AlignLeft, noWrap, cursor);
    QString t = text;
    // Newlines become Unicode line separators, so the whole text stays one paragraph with in-block
    // breaks; appendPlain does the same, so a grown block matches what plain built.
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    cursor.insertText(t, charFormat(style, fallbackColor));
    // A factor of 1.5 with no size gives 1.5 × 14 = 21 for the flow; with no factor the flow gets
    // 0.
    const qreal lh = style.lineHeight ? std::round(*style.lineHeight * style.sizeOr(14)) : 0;
    return std::make_unique<TextFlow>(std::move(doc), lh, std::vector<InlineObjectPtr>{});
}

void FlowBuilder::appendPlain(TextFlow& flow, const QString& text, const MdTextStyle& style,
                              const QColor& fallbackColor) {
    // Empty text returns before the document is touched, so the flow is not invalidated for
    // nothing.
    if (text.isEmpty())
        return;
    QTextCursor cursor(flow.document());
    // Writes after whatever is already there, in the given style, regardless of the format at the
    // end.
    cursor.movePosition(QTextCursor::End);
    QString t = text;
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    cursor.insertText(t, charFormat(style, fallbackColor));
    // The document was changed in place; this marks the flow for a new layout.
    flow.invalidate();
}

std::unique_ptr<TextFlow> FlowBuilder::build(const MdInlineList& inlines, const MdTextStyle& base,
                                             const FlowOptions& options, const QString& prefix) const {
    Run run;
    auto doc = newDocument(base, options.alignment, options.noWrap, run.cursor);
    run.options = options;
    // Text whose style sets no colour takes the theme's text colour.
    run.fallbackColor = _theme.textColor();
    // The prefix goes in before any inline, in the base style and outside any link.
    if (!prefix.isEmpty())
        run.cursor.insertText(prefix, charFormat(base, run.fallbackColor));
    addList(run, inlines, base, std::nullopt);
    // The same rounded figure as the block format in newDocument, handed to the flow; 0 when the
    // base style has no line height.
    const qreal lh = base.lineHeight ? std::round(*base.lineHeight * base.sizeOr(16)) : 0;
    return std::make_unique<TextFlow>(std::move(doc), lh, std::move(run.objects));
}

void FlowBuilder::addList(Run& run, const MdInlineList& list, const MdTextStyle& style,
                          const std::optional<QString>& link) const {
    // Null entries in the list are skipped.
    for (const MdInlinePtr& node : list)
        if (node)
            addInline(run, *node, style, link);
}

void FlowBuilder::addInline(Run& run, const MdInline& node, const MdTextStyle& style,
                            const std::optional<QString>& link) const {
    // Inside a link, every run carries the anchor and href, so the whole link text, through nested
    // bold or italic, resolves to the one URL; outside a link the format has no anchor.
    auto format = [&](const MdTextStyle& s) {
        QTextCharFormat f = charFormat(s, run.fallbackColor);
        if (link) {
            f.setAnchor(true);
            f.setAnchorHref(*link);
        }
        return f;
    };
    // Each object is one object-replacement character whose format holds the object's address as a
    // property; the shared pointer is kept in run.objects so the address stays valid, and
    // AlignMiddle centres the object on its line.
    auto addObject = [&](InlineObjectPtr object) {
        QTextCharFormat f = format(style);
        f.setObjectType(inlineObjectType());
        f.setProperty(QTextFormat::UserProperty + 17, QVariant::fromValue(quintptr(object.get())));
        f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        run.objects.push_back(std::move(object));
        run.cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
    };
    switch (node.kind()) {
    case MdKind::text:
        run.cursor.insertText(node.as<MdText>()->text, format(style));
        break;
    case MdKind::bold:
        // Bold, italic and strike-through merge the theme's style into the inherited one before
        // recursing, so nested emphasis combines.
        addList(run, node.as<MdBold>()->children, style.merged(_theme.boldStyle), link);
        break;
    case MdKind::italic:
        addList(run, node.as<MdItalic>()->children, style.merged(_theme.italicStyle), link);
        break;
    case MdKind::strikethrough:
        addList(run, node.as<MdStrikethrough>()->children, style.merged(_theme.strikethroughStyle), link);
        break;
    // Highlight only adds the theme's background to the inherited style; font and colour carry
    // through.
    case MdKind::highlight: {
        MdTextStyle s = style;
        s.background = _theme.highlightBackground;
        addList(run, node.as<MdHighlight>()->children, s, link);
        break;
    }
    case MdKind::superscript:
    case MdKind::subscript:
    case MdKind::underline: {
        // The text layout raises or lowers the span and draws it smaller.
        const MdInlineList& children = node.kind() == MdKind::superscript ? node.as<MdSuperscript>()->children
                                       : node.kind() == MdKind::subscript ? node.as<MdSubscript>()->children
                                                                          : node.as<MdUnderline>()->children;
        // The children are written first, then the range from `start` to the cursor gets the
        // underline or the raised or lowered alignment merged in, which leaves each child's own
        // font and colour untouched.
        const int start = run.cursor.position();
        addList(run, children, style, link);
        QTextCursor span(run.cursor.document());
        span.setPosition(start);
        span.setPosition(run.cursor.position(), QTextCursor::KeepAnchor);
        QTextCharFormat f;
        if (node.kind() == MdKind::underline)
            f.setFontUnderline(true);
        else
            f.setVerticalAlignment(node.kind() == MdKind::superscript ? QTextCharFormat::AlignSuperScript
                                                                      : QTextCharFormat::AlignSubScript);
        span.mergeCharFormat(f);
        break;
    }
    case MdKind::inlineCode: {
        MdTextStyle s = style.merged(_theme.inlineCodeStyle);
        // When the theme gives inline code no colour, it takes the surrounding text's colour, or
        // the fallback, rather than staying unset.
        if (!_theme.inlineCodeStyle.color)
            s.color = style.color.value_or(run.fallbackColor);
        // Each piece becomes its own object; the two flags mark the first and the last piece, so a
        // single piece has both set.
        const QStringList pieces = inlineCodePieces(node.as<MdInlineCode>()->code);
        for (qsizetype k = 0; k < pieces.size(); ++k)
            addObject(std::make_shared<InlineCodeObject>(pieces[k], s, _theme.inlineCodeBackground, k == 0,
                                                         k + 1 == pieces.size()));
        break;
    }
    case MdKind::link: {
        const MdLink* l = node.as<MdLink>();
        // The link's URL replaces any outer one for its children, so an inner link wins.
        addList(run, l->children, style.merged(_theme.linkStyle), l->url);
        break;
    }
    case MdKind::image: {
        const MdImage* image = node.as<MdImage>();
        // In a table cell an image becomes its alternative text in the surrounding format;
        // elsewhere the last argument is true when the code block background's relative luminance
        // is below 0.5, that is, on a dark background.
        if (run.options.tableCell)
            run.cursor.insertText(image->alt, format(style));
        else
            addObject(std::make_shared<ImageObject>(image->url, image->alt,
                                                    relativeLuminance(_theme.codeBlockBackground) < 0.5));
        break;
    }
    case MdKind::latexInline: {
        const MdLatexInline* f = node.as<MdLatexInline>();
        // A formula starts from the theme's text style, not the inherited one, so bold or link
        // styling around it does not reach it; only the colour falls back, and display formulas
        // are kept inline in table cells.
        MdTextStyle s = _theme.textStyle;
        if (!s.color)
            s.color = run.fallbackColor;
        addObject(
            std::make_shared<FormulaObject>(f->latex, f->isDisplay && !run.options.tableCell, s, _theme));
        break;
    }
    case MdKind::emoji:
        run.cursor.insertText(emojiFor(node.as<MdEmoji>()->name), format(style));
        break;
    case MdKind::footnoteRef: {
        // Shown in the link colour, not tappable.
        MdTextStyle s = style.merged(_theme.linkStyle).withSize(12);
        // Calls charFormat directly instead of `format`, so even inside a link the reference gets
        // no anchor; it is drawn at size 12 in the link style.
        run.cursor.insertText(QLatin1Char('[') + node.as<MdFootnoteRef>()->id + QLatin1Char(']'),
                              charFormat(s, run.fallbackColor));
        break;
    }
    case MdKind::lineBreak:
        // A hard break becomes a line separator within the same paragraph, or a plain space in a
        // table cell.
        run.cursor.insertText(run.options.tableCell ? QStringLiteral(" ") : QString(QChar::LineSeparator),
                              format(style));
        break;
    // Any other kind adds nothing to the flow.
    default:
        break;
    }
}

} // namespace quenda::markdown
