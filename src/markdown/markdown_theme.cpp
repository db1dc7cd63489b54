/*
 * Defines text styles as sets of optional attributes that merge into one another and turn into
 * fonts, and builds the light and dark themes from one shared base. base fills sizes, weights,
 * line heights and the monospace families, leaving the text color unset for light and white for
 * dark; light and dark then add their own link, code, quote, table, divider and highlight colors.
 * textColor settles an unset text color by the luminance of the code block background.
 */
#include "markdown/markdown_theme.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <cmath>

namespace quenda::markdown {

MdTextStyle MdTextStyle::merged(const MdTextStyle& over) const {
    MdTextStyle s = *this;
    // Each attribute set in over replaces this one's and unset ones keep it, so merging an empty
    // style changes nothing; a set false still wins, since the test is on presence.
    if (over.color)
        s.color = over.color;
    if (over.fontSize)
        s.fontSize = over.fontSize;
    if (over.lineHeight)
        s.lineHeight = over.lineHeight;
    if (over.fontWeight)
        s.fontWeight = over.fontWeight;
    if (over.italic)
        s.italic = over.italic;
    if (over.underline)
        s.underline = over.underline;
    if (over.lineThrough)
        s.lineThrough = over.lineThrough;
    if (over.families)
        s.families = over.families;
    if (over.background)
        s.background = over.background;
    return s;
}

MdTextStyle MdTextStyle::withSize(qreal size) const {
    MdTextStyle s = *this;
    s.fontSize = size;
    return s;
}

MdTextStyle MdTextStyle::withColor(const QColor& c) const {
    MdTextStyle s = *this;
    s.color = c;
    return s;
}

MdTextStyle MdTextStyle::withWeight(int weight) const {
    MdTextStyle s = *this;
    s.fontWeight = weight;
    return s;
}

MdTextStyle MdTextStyle::withItalic(bool on) const {
    MdTextStyle s = *this;
    s.italic = on;
    return s;
}

QFont MdTextStyle::font() const {
    QFont f = QGuiApplication::font();
    // A non-empty families list also sets the monospace style hint.
    if (families && !families->isEmpty()) {
        f.setFamilies(*families);
        f.setStyleHint(QFont::Monospace);
    }
    // Rounded to whole pixels and at least 1, e.g. 13.6 gives 14 and 0.4 gives 1; weight falls
    // back to 400.
    f.setPixelSize(std::max(1, int(std::lround(sizeOr(14)))));
    f.setWeight(static_cast<QFont::Weight>(fontWeight.value_or(400)));
    f.setItalic(italic.value_or(false));
    f.setUnderline(underline.value_or(false));
    f.setStrikeOut(lineThrough.value_or(false));
    return f;
}

QStringList monospaceFamilies() {
    return {QStringLiteral("Roboto Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Consolas"),
            QStringLiteral("Menlo"), QStringLiteral("Noto Sans Mono CJK SC")};
}

qreal relativeLuminance(const QColor& color) {
    // Each channel in 0..1 is made linear (small values divided by 12.92, the rest raised to 2.4)
    // and weighted, green most: white gives 1 and black 0.
    auto channel = [](qreal c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

namespace {

MdTextStyle style(std::optional<QColor> color, qreal size, std::optional<qreal> lineHeight = std::nullopt,
                  std::optional<int> weight = std::nullopt) {
    MdTextStyle s;
    s.color = color;
    s.fontSize = size;
    s.lineHeight = lineHeight;
    s.fontWeight = weight;
    return s;
}

MarkdownTheme base(std::optional<QColor> white) {
    MarkdownTheme t;
    // white colors the text, headings, bold, italic, strikethrough and code blocks; nullopt leaves
    // them unset for textColor to decide.
    t.textStyle = style(white, 16, 1.6);
    // h1 to h6 run from 32 down to 16, all at weight 700 and line height 1.4.
    const qreal sizes[] = {32, 28, 24, 20, 18, 16};
    MdTextStyle* heads[] = {&t.h1Style, &t.h2Style, &t.h3Style, &t.h4Style, &t.h5Style, &t.h6Style};
    for (int i = 0; i < 6; ++i)
        *heads[i] = style(white, sizes[i], 1.4, 700);
    t.boldStyle.color = white;
    t.boldStyle.fontWeight = 700;
    t.italicStyle.color = white;
    t.italicStyle.italic = true;
    t.strikethroughStyle.color = white;
    t.strikethroughStyle.lineThrough = true;
    t.linkStyle.underline = true;
    t.inlineCodeStyle.families = monospaceFamilies();
    t.inlineCodeStyle.fontSize = 14;
    t.codeBlockStyle = style(white, 14, 1.5);
    t.codeBlockStyle.families = monospaceFamilies();
    t.unorderedListMarkerColor = QColor::fromRgbF(0, 0, 0, 0.87);
    t.orderedListMarkerColor = QColor::fromRgbF(0, 0, 0, 0.87);
    t.checkboxActiveColor = QColor(0x21, 0x96, 0xF3);
    t.tableHeaderStyle = std::nullopt;
    return t;
}

} // namespace

MarkdownTheme MarkdownTheme::light() {
    // Text color stays unset, so textColor decides: the 0xF5F5F5 code background has luminance
    // near 0.91, giving the dark color.
    MarkdownTheme t = base(std::nullopt);
    t.linkStyle.color = QColor(0x21, 0x96, 0xF3);
    t.inlineCodeBackground = QColor(0xF5F5F5);
    t.codeBlockBackground = QColor(0xF5F5F5);
    t.codeBlockBorderColor = std::nullopt;
    t.blockquoteBackground = QColor(0xF9F9F9);
    t.blockquoteBorderColor = QColor(0xDDDDDD);
    t.tableBorderColor = QColor(0xDDDDDD);
    t.tableHeaderBackground = QColor(0xF5F5F5);
    t.dividerColor = QColor(0xDDDDDD);
    t.highlightBackground = QColor(0xFFFF00);
    return t;
}

MarkdownTheme MarkdownTheme::dark() {
    MarkdownTheme t = base(QColor(Qt::white));
    t.linkStyle.color = QColor(0x61AFEF);
    t.inlineCodeStyle.color = QColor(0xE06C75);
    t.inlineCodeBackground = QColor(0x2C313C);
    t.codeBlockBackground = QColor(0x282C34);
    t.codeBlockBorderColor = QColor(0x3E4451);
    t.blockquoteBackground = QColor(0x2C313C);
    t.blockquoteBorderColor = QColor(0x61AFEF);
    t.tableBorderColor = QColor(0x3E4451);
    t.tableHeaderBackground = QColor(0x2C313C);
    t.dividerColor = QColor(0x3E4451);
    t.highlightBackground = QColor(0x4A4A00);
    return t;
}

MarkdownTheme MarkdownTheme::copyWith(const std::function<void(MarkdownTheme&)>& change) const {
    MarkdownTheme t = *this;
    // A null change gives a plain copy.
    if (change)
        change(t);
    return t;
}

const MdTextStyle& MarkdownTheme::headingStyle(int level) const {
    switch (level) {
    case 1:
        return h1Style;
    case 2:
        return h2Style;
    case 3:
        return h3Style;
    case 4:
        return h4Style;
    case 5:
        return h5Style;
    // Any level outside 1 to 5, including 0 or 7, gets the h6 style.
    default:
        return h6Style;
    }
}

QColor MarkdownTheme::textColor() const {
    if (textStyle.color)
        return *textStyle.color;
    // Used only when the text color is unset, as in light; dark sets white, so it returns that
    // before reaching here.
    return relativeLuminance(codeBlockBackground) < 0.5 ? QColor(Qt::white) : QColor(0, 0, 0, 222);
}

} // namespace quenda::markdown
