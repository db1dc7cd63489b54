// The styles and measures the Markdown view draws with, light and dark.
#pragma once

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QStringList>

#include <functional>
#include <optional>

namespace quenda::markdown {

// A text style in which every field may be left unset; merging a style onto another keeps the
// other's value for each unset field.
struct MdTextStyle {
    std::optional<QColor> color;
    std::optional<qreal> fontSize;   // logical pixels
    std::optional<qreal> lineHeight; // multiple of the font size
    std::optional<int> fontWeight;   // 100..900
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<bool> lineThrough;
    std::optional<QStringList> families; // empty: the application's font
    std::optional<QColor> background;

    // This style with every field that `over` sets taken from `over`.
    MdTextStyle merged(const MdTextStyle& over) const;
    MdTextStyle withSize(qreal size) const;
    MdTextStyle withColor(const QColor& c) const;
    MdTextStyle withWeight(int weight) const;
    MdTextStyle withItalic(bool on) const;

    // The font of the style (unset fields from the application's font; size 14 when unset).
    QFont font() const;
    qreal sizeOr(qreal fallback = 14) const { return fontSize.value_or(fallback); }
    QColor colorOr(const QColor& fallback) const { return color.value_or(fallback); }
    bool operator==(const MdTextStyle&) const = default;
};

// The monospace families of code (the first that exists is used).
QStringList monospaceFamilies();

struct MarkdownTheme {
    MdTextStyle textStyle;
    MdTextStyle h1Style, h2Style, h3Style, h4Style, h5Style, h6Style;
    MdTextStyle boldStyle;
    MdTextStyle italicStyle;
    MdTextStyle strikethroughStyle;
    MdTextStyle linkStyle;
    MdTextStyle inlineCodeStyle;
    QColor inlineCodeBackground;
    MdTextStyle codeBlockStyle;
    QColor codeBlockBackground;
    std::optional<QColor> codeBlockBorderColor;
    QMarginsF codeBlockPadding{16, 16, 16, 16};
    qreal codeBlockRadius = 8;
    QColor blockquoteBackground;
    QColor blockquoteBorderColor;
    QMarginsF blockquotePadding{16, 16, 16, 16};
    qreal blockquoteRadius = 4;
    QColor tableBorderColor;
    QColor tableHeaderBackground;
    std::optional<MdTextStyle> tableHeaderStyle;
    QMarginsF tableCellPadding{12, 8, 12, 8};
    std::optional<QColor> tableOddRowBackground;
    std::optional<QColor> tableEvenRowBackground;
    QColor unorderedListMarkerColor;
    QColor orderedListMarkerColor;
    QColor checkboxActiveColor;
    QColor dividerColor;
    QColor highlightBackground;
    qreal paragraphSpacing = 16;
    qreal headingSpacing = 24;

    static MarkdownTheme light();
    static MarkdownTheme dark();
    // A copy with the fields that `change` sets.
    MarkdownTheme copyWith(const std::function<void(MarkdownTheme&)>& change) const;

    const MdTextStyle& headingStyle(int level) const;
    // The colour of body text (the text style's, or black/white by the background's luminance).
    QColor textColor() const;
    bool operator==(const MarkdownTheme&) const = default;
};

// Relative luminance (sRGB, 0..1) of a colour.
qreal relativeLuminance(const QColor& color);

} // namespace quenda::markdown
