// Numbers, variables and symbols, text, tags, spaces, groups and the font nodes.
#include "formula/render/layout_rules.h"

#include <QPainter>

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace quenda::formula::layout {

namespace {

// Concatenates code points; QString::fromUcs4 converts each to UTF-16, so one beyond the Basic
// Multilingual Plane would take two QChars.
QString chars(std::initializer_list<char32_t> codePoints) {
    QString text;
    for (char32_t cp : codePoints)
        text += QString::fromUcs4(&cp, 1);
    return text;
}

QSet<QString> charSet(const QString& characters) {
    QSet<QString> set;
    for (QChar c : characters)
        set.insert(QString(c));
    return set;
}

// Greek letter commands and the symbols that map to themselves.
const QHash<QString, QString>& letterMap() {
    // Built once, on the first call. Keys are the command with its backslash, e.g. "\alpha";
    // values are one-character strings, and epsilon and varepsilon share one value.
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        const std::pair<const char*, char32_t> letters[] = {
            {"alpha", 0x03B1},    {"beta", 0x03B2},       {"gamma", 0x03B3}, {"delta", 0x03B4},
            {"epsilon", 0x03B5},  {"varepsilon", 0x03B5}, {"zeta", 0x03B6},  {"eta", 0x03B7},
            {"theta", 0x03B8},    {"iota", 0x03B9},       {"kappa", 0x03BA}, {"lambda", 0x03BB},
            {"mu", 0x03BC},       {"nu", 0x03BD},         {"xi", 0x03BE},    {"pi", 0x03C0},
            {"rho", 0x03C1},      {"sigma", 0x03C3},      {"tau", 0x03C4},   {"upsilon", 0x03C5},
            {"phi", 0x03D5},      {"vartheta", 0x03D1},   {"varpi", 0x03D6}, {"varrho", 0x03F1},
            {"varsigma", 0x03C2}, {"varphi", 0x03C6},     {"chi", 0x03C7},   {"psi", 0x03C8},
            {"omega", 0x03C9},    {"Alpha", 0x0391},      {"Beta", 0x0392},  {"Gamma", 0x0393},
            {"Delta", 0x0394},    {"Epsilon", 0x0395},    {"Zeta", 0x0396},  {"Eta", 0x0397},
            {"Theta", 0x0398},    {"Iota", 0x0399},       {"Kappa", 0x039A}, {"Lambda", 0x039B},
            {"Mu", 0x039C},       {"Nu", 0x039D},         {"Xi", 0x039E},    {"Pi", 0x03A0},
            {"Rho", 0x03A1},      {"Sigma", 0x03A3},      {"Tau", 0x03A4},   {"Upsilon", 0x03A5},
            {"Phi", 0x03A6},      {"Chi", 0x03A7},        {"Psi", 0x03A8},   {"Omega", 0x03A9},
        };
        for (const auto& [name, cp] : letters)
            m.insert(QLatin1Char('\\') + QLatin1String(name), QString::fromUcs4(&cp, 1));
        // These characters map to themselves so that they are counted in letterMapValues(), which
        // sets them upright in the main family.
        for (QChar c : chars({0x00D7, 0x00F7, 0x2260, 0x2264, 0x2265, 0x00B1, 0x221E, 0x2202, 0x2207, 0x210F,
                              0x211C, 0x2111, 0x00B7}))
            m.insert(QString(c), QString(c));
        return m;
    }();
    return map;
}

const QSet<QString>& letterMapValues() {
    static const QSet<QString> values = [] {
        QSet<QString> set;
        for (const QString& v : letterMap())
            set.insert(v);
        return set;
    }();
    return values;
}

// One-character strings, compared with the glyph after variable() has mapped the name, never with
// a command name.
const QSet<QString>& largeOperators() {
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (char32_t cp : {0x2211, 0x220F, 0x222B, 0x222E, 0x222C, 0x222D, 0x22C3, 0x22C2, 0x2A01, 0x2A02,
                            0x2210, 0x22C1, 0x22C0, 0x2A06, 0x2A04, 0x2A00, 0x2A0C, 0x222F, 0x2230})
            s.insert(QString::fromUcs4(&cp, 1));
        return s;
    }();
    return set;
}

const QSet<QString>& operatorSymbols() {
    static const QSet<QString> set = charSet(chars(
        {0x00B7, 0x2227, 0x2228, 0x00D7, 0x00F7, 0x00B1, 0x2213, 0x222A, 0x2229, 0x2295, 0x2297, 0x2299}));
    return set;
}

const QSet<QString>& mainUprightSymbols() {
    static const QSet<QString> set =
        charSet(QStringLiteral("=<>") + chars({0x2264, 0x2265, 0x2260}) + QStringLiteral("+-/!?.;:[]"));
    return set;
}

// Lowercase Greek is italic in the math family; uppercase Greek is absent, so it falls through to
// letterMapValues() and stays upright.
const QSet<QString>& lowerGreek() {
    static const QSet<QString> set =
        charSet(chars({0x03B1, 0x03B2, 0x03B3, 0x03B4, 0x03B5, 0x03B6, 0x03B7, 0x03B8, 0x03B9, 0x03BA,
                       0x03BB, 0x03BC, 0x03BD, 0x03BE, 0x03C0, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D5,
                       0x03C7, 0x03C8, 0x03C9, 0x03D1, 0x03D6, 0x03F1, 0x03C2, 0x03C6}));
    return set;
}

} // namespace

// Exact match on the glyph string, so a command name such as "\sum" gives false.
bool isLargeOperatorName(const QString& name) {
    return largeOperators().contains(name);
}

// Digits ignore imposedItalic: they are always upright, in the imposed family or else main.
BoxPtr number(const NumberNode& node, const MathStyle& style) {
    return text(node.text(), style, style.imposedFamily.value_or(MathFamily::main), false);
}

// The first matching branch wins, so the order of the tests sets the font. For example, "\alpha"
// maps to U+03B1 and is math italic; "\Gamma" maps to U+0393, misses lowerGreek and is main
// upright; a plain "x" reaches the default and is math italic.
BoxPtr variable(const QString& name, const MathStyle& style) {
    // Spaces around operators, relations and punctuation come from the list they stand in.
    if (name == QLatin1String(","))
        return text(name, style, MathFamily::main, false);

    // A lone sign (the charge of OH^-, e^-) is the minus sign, not a hyphen.
    QString symbol = name == QLatin1String("-") ? QString(QChar(0x2212)) : letterMap().value(name, name);
    // The double bar (\|, \Vert) is KaTeX_Main's parallel sign, full height like "|".
    if (symbol == QString(QChar(0x2016)))
        symbol = QString(QChar(0x2225));
    if (largeOperators().contains(symbol)) {
        // The big glyphs of KaTeX_Size2 in display style, of KaTeX_Size1 otherwise, in a box as
        // tall as the glyph so that the sign is centred on its neighbours.
        BoxPtr glyph = text(symbol, style, style.level == 0 ? MathFamily::size2 : MathFamily::size1, false);
        const QRectF ink = glyph->inkRect();
        // With no ink to measure, the plain text box is returned as it is.
        if (ink.isNull())
            return glyph;
        // The slant of the sign (an integral's italic correction) belongs to its width.
        auto box = std::make_unique<ContainerBox>(qMax(glyph->width(), ink.right()), ink.height());
        // Offsetting by -ink.top() puts the top of the ink on the box's top edge: ink starting 4
        // px above the glyph's top moves the glyph down 4 px.
        box->addChild(std::move(glyph), QPointF(0, -ink.top()));
        box->finish();
        return box;
    }
    if (operatorSymbols().contains(symbol))
        return text(symbol, style, MathFamily::main, false);
    // These two glyphs take the ams family at a fixed size of style.em(1.02), which text() uses
    // instead of style.size because it is positive.
    if (symbol == QString(QChar(0x211C)) || symbol == QString(QChar(0x2111)))
        return text(symbol, style, MathFamily::ams, false, 1.0, style.em(1.02));
    // Zeta is caught before lowerGreek only to pass an explicit line height of 1.0; it is still
    // math italic.
    if (symbol == QString(QChar(0x03B6)))
        return text(symbol, style, MathFamily::math, true, 1.0);
    if (mainUprightSymbols().contains(symbol))
        return text(symbol, style, MathFamily::main, false);
    if (lowerGreek().contains(symbol))
        return text(symbol, style, MathFamily::math, true);
    if (letterMapValues().contains(symbol))
        return text(symbol, style, MathFamily::main, false);
    // Under bold, a symbol that missed every set above is upright, in the imposed family or else
    // main; Greek and relations were settled earlier.
    if (style.bold)
        return text(symbol, style, style.imposedFamily.value_or(MathFamily::main), false);
    // An italic choice without a family comes from the mathrm or mathit cases of font(), which
    // reset the family, so the letters use the main font, upright or italic.
    if (style.imposedItalic && !style.imposedFamily)
        return text(symbol, style, MathFamily::main, *style.imposedItalic);
    // Otherwise the imposed family (caligraphic under mathcal, say) stays italic unless
    // imposedItalic says otherwise; sansSerif arrives here with italic false.
    return text(symbol, style, style.imposedFamily.value_or(MathFamily::math),
                style.imposedItalic.value_or(true));
}

// Text is upright in the main family unless a font node imposed a choice; style.italic is not
// consulted.
BoxPtr textNode(const TextNode& node, const MathStyle& style) {
    return text(node.text(), style, style.imposedFamily.value_or(MathFamily::main),
                style.imposedItalic.value_or(false));
}

BoxPtr tag(const TagNode& node, const MathStyle& style) {
    // Only the place: the formula draws the tag at the right edge of the line.
    TagMark mark;
    // Only the label and its look are recorded; withTags() reads size, colour and bold back to lay
    // the label out again beside the line.
    mark.label = node.shown();
    mark.size = style.size;
    mark.color = style.color;
    mark.bold = style.bold;
    return std::make_unique<TagMarkBox>(std::move(mark));
}

// Widths are in em and converted by style.em(); an unrecognised kind gives zero width, and
// "negative" gives a negative one.
BoxPtr space(const SpaceNode& node, const MathStyle& style) {
    const QString& kind = node.spaceKind();
    qreal width = 0;
    if (kind == QLatin1String("quad"))
        width = 1.0;
    else if (kind == QLatin1String("qquad"))
        width = 2.0;
    else if (kind == QLatin1String("thin"))
        width = 0.167;
    else if (kind == QLatin1String("medium"))
        width = 0.222;
    else if (kind == QLatin1String("thick"))
        width = 0.278;
    else if (kind == QLatin1String("negative"))
        width = -0.167;
    else if (kind == QLatin1String("em"))
        width = node.em(); // "\ ", "~", \enspace, \hspace{1em}
    return makeSpace(style.em(width));
}

// layout::node() sends group nodes to mathList() instead, so this plain row comes only from direct
// calls; an empty group becomes a zero-size space.
BoxPtr group(const GroupNode& node, const MathStyle& style) {
    if (node.isEmpty())
        return makeSpace(0, 0);
    std::vector<BoxPtr> children;
    children.reserve(node.children().size());
    for (const MathNodePtr& child : node.children())
        children.push_back(layout::node(*child, style));
    return makeRow(std::move(children));
}

// The changes apply to a copy, so they reach only the content. Family cases keep any italic choice
// from outside, bold also clears italic, and unlisted kinds pass through unchanged.
BoxPtr font(const FontNode& node, const MathStyle& style) {
    MathStyle inner = style;
    switch (node.kind()) {
    case MathNodeKind::bold:
        inner.bold = true;
        inner.italic = false;
        break;
    case MathNodeKind::mathcal:
        inner.imposedFamily = MathFamily::caligraphic;
        break;
    case MathNodeKind::mathbb:
        inner.imposedFamily = MathFamily::ams;
        break;
    case MathNodeKind::mathfrak:
        inner.imposedFamily = MathFamily::fraktur;
        break;
    case MathNodeKind::mathscr:
        inner.imposedFamily = MathFamily::script;
        break;
    case MathNodeKind::mathtt:
        inner.imposedFamily = MathFamily::typewriter;
        break;
    case MathNodeKind::mathsf:
        inner.imposedFamily = MathFamily::sansSerif;
        inner.imposedItalic = false;
        break;
    case MathNodeKind::mathrm:
        inner.imposedFamily.reset();
        inner.imposedItalic = false;
        break;
    case MathNodeKind::mathit:
        inner.imposedFamily.reset();
        inner.imposedItalic = true;
        break;
    default:
        break;
    }
    return layout::node(node.content(), inner);
}

// Sizes are relative: the ratio of the two levels' factors rescales the current style, with both
// levels clamped to 0..3. For example, 1 to 2 scales by 0.7, 2 to 3 by 0.5/0.7 ≈ 0.714, 0 to 1 by
// 1.0, and 3 back to 1 by 2.0.
MathStyle styleAtLevel(const MathStyle& style, int level) {
    static const qreal factors[] = {1.0, 1.0, 0.7, 0.5};
    const int from = qBound(0, style.level, 3);
    const int to = qBound(0, level, 3);
    MathStyle result = style.scaled(factors[to] / factors[from]);
    result.level = to;
    return result;
}

BoxPtr mathStyle(const MathStyleNode& node, const MathStyle& style) {
    return layout::node(node.content(), styleAtLevel(style, node.level()));
}

namespace {

// A colour as formulas write it: a name, "#rrggbb", or hex digits without "#". Invalid if unknown.
QColor parseColor(QString name) {
    // Bare hex of three or six digits gets a "#" so that QColor::fromString reads it, e.g.
    // "ff8000" becomes "#ff8000".
    name = name.trimmed();
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{6}$|^[0-9A-Fa-f]{3}$"));
    if (hex.match(name).hasMatch())
        name.prepend(QLatin1Char('#'));
    return QColor::fromString(name);
}

} // namespace

BoxPtr color(const ColorNode& node, const MathStyle& style) {
    MathStyle inner = style;
    const QColor color = parseColor(node.color());
    if (color.isValid())
        inner.color = color;
    if (node.background().isEmpty() && node.frame().isEmpty())
        return layout::node(node.content(), inner);
    // \colorbox, \fcolorbox: the content on a filled box with TeX's \fboxsep around it.
    const QColor fill = parseColor(node.background());
    const QColor frame = parseColor(node.frame());
    const qreal pad = style.em(0.3);
    // With no frame there is no rule; otherwise the rule is 0.04 em, but never thinner than 1.0.
    const qreal rule = node.frame().isEmpty() ? 0 : qMax<qreal>(1.0, style.em(0.04));
    BoxPtr content = makePadding(layout::node(node.content(), inner), pad, pad * 0.6, pad, pad * 0.6);
    // Read now because content is moved away below, then set on the wrapper so the painted box
    // keeps the content's baseline.
    const std::optional<qreal> baseline = content->textBaseline();
    PainterSpec painter;
    painter.name = node.frame().isEmpty() ? QStringLiteral("colorbox") : QStringLiteral("fcolorbox");
    painter.color = fill.isValid() ? fill : QColor(Qt::transparent);
    // Captured by value: the lambda is stored in the spec and runs at paint time, after this call
    // has returned.
    painter.paint = [fill, frame, rule](QPainter& p, const QRectF& box) {
        p.save();
        if (fill.isValid())
            p.fillRect(box, fill);
        if (rule > 0 && frame.isValid()) {
            p.setPen(QPen(frame, rule));
            p.setBrush(Qt::NoBrush);
            // A pen strokes centred on the path, so the rectangle is inset by half the rule to
            // keep the whole line inside the box; a 2 px rule moves each side in by 1 px.
            p.drawRect(box.adjusted(rule / 2, rule / 2, -rule / 2, -rule / 2));
        }
        p.restore();
    };
    BoxPtr box = makePainted(std::move(content), std::move(painter));
    box->setTextBaseline(baseline);
    return box;
}

BoxPtr atom(const AtomNode& node, const MathStyle& style) {
    return layout::node(node.content(), style);
}

} // namespace quenda::formula::layout
