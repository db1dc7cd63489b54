// Accents, over- and under-lines, arrows and braces, \not, and the extensible arrows.
#include "formula/render/layout_rules.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace quenda::formula::layout {

namespace {

// Strokes default to round caps, and every pen made here uses round joins.
QPen strokePen(const QColor& color, qreal width, Qt::PenCapStyle cap = Qt::RoundCap) {
    return QPen(color, width, Qt::SolidLine, cap, Qt::RoundJoin);
}

// The negated form of a relation after \not, when there is one.
QString negatedRelation(const QString& name) {
    // Keys are relation names as text, and values are the code point of the negated symbol. The
    // table is built once, on the first call.
    static const QHash<QString, char32_t> negations = {
        {QStringLiteral("="), 0x2260},    {QString(QChar(0x2208)), 0x2209}, {QStringLiteral("<"), 0x226E},
        {QStringLiteral(">"), 0x226F},    {QString(QChar(0x2264)), 0x2270}, {QString(QChar(0x2265)), 0x2271},
        {QString(QChar(0x223C)), 0x2241}, {QString(QChar(0x2286)), 0x2288}, {QString(QChar(0x2287)), 0x2289},
        {QString(QChar(0x2223)), 0x2224}, {QString(QChar(0x2261)), 0x2262}, {QString(QChar(0x2248)), 0x2249},
        {QString(QChar(0x2282)), 0x2284}, {QString(QChar(0x2283)), 0x2285}, {QString(QChar(0x220B)), 0x220C},
        {QString(QChar(0x2245)), 0x2247}, {QString(QChar(0x2243)), 0x2244}, {QString(QChar(0x2203)), 0x2204},
        {QString(QChar(0x2225)), 0x2226}, {QStringLiteral("|"), 0x2224},
    };
    const auto it = negations.constFind(name);
    if (it == negations.constEnd())
        return QString();
    const char32_t cp = it.value();
    // fromUcs4 turns the single code point into a QString, using a surrogate pair if needed.
    return QString::fromUcs4(&cp, 1);
}

// \not: a relation symbol becomes its negated form; anything else gets a slash across it.
BoxPtr negation(const DecorationNode& node, const MathStyle& style) {
    // Only a variable whose name has a negated form is replaced, by that one symbol laid out in
    // the same style. Any other content falls through to the drawn slash.
    if (const auto* var = node.content().as<VariableNode>()) {
        const QString negated = negatedRelation(var->name());
        if (!negated.isEmpty())
            return variable(negated, style);
    }
    BoxPtr content = layout::node(node.content(), style);
    const QColor color = style.color;
    // The stroke is at least 1 px even at tiny sizes, and the slash spans 0.15 em on each side of
    // the centre.
    const qreal t = qMax<qreal>(style.em(0.05), 1.0);
    const qreal reach = style.em(0.15);
    PainterSpec painter;
    painter.name = QStringLiteral("not");
    // The slash is drawn in front so that it crosses the content.
    painter.inFront = true;
    painter.color = color;
    painter.paint = [color, t, reach](QPainter& p, const QRectF& box) {
        p.save();
        p.setPen(strokePen(color, t));
        const qreal cx = box.center().x();
        // The slash rises from 85% of the height on the left to 15% on the right, leaving the top
        // and bottom clear.
        p.drawLine(QPointF(cx - reach, box.top() + 0.85 * box.height()),
                   QPointF(cx + reach, box.top() + 0.15 * box.height()));
        p.restore();
    };
    return makePainted(std::move(content), std::move(painter));
}

// Marks drawn across or around content: a box, strike-outs, and the invisible phantoms.
BoxPtr markedContent(const QString& kind, BoxPtr content, const MathStyle& style) {
    // phantom keeps the content's size and baseline but draws nothing.
    if (kind == QLatin1String("phantom"))
        return makeInvisible(std::move(content));
    if (kind == QLatin1String("hphantom"))
        return makeSpace(content->width(), 0);
    if (kind == QLatin1String("vphantom"))
        return makeInvisible(makePadding(std::move(content), 0, 0, -content->width(), 0));
    if (kind == QLatin1String("smash"))
        return content;
    const QColor color = style.color;
    const qreal t = qMax<qreal>(1.0, style.em(0.04));
    const bool boxed = kind == QLatin1String("boxed") || kind == QLatin1String("fbox");
    if (boxed) {
        // boxed and fbox add 0.3 em on every side before the frame is sized, so the frame encloses
        // that margin.
        const qreal pad = style.em(0.3);
        content = makePadding(std::move(content), pad, pad, pad, pad);
    }
    PainterSpec painter;
    painter.name = kind;
    // The frame is drawn behind the content, while the cancel and strike-out strokes are drawn in
    // front.
    painter.inFront = !boxed;
    painter.color = color;
    // The ink rectangle reaches one stroke width past the box on every side, which covers strokes
    // centred on its edges.
    painter.ink = QRectF(-t, -t, content->width() + 2 * t, content->height() + 2 * t);
    painter.paint = [kind, color, t, boxed](QPainter& p, const QRectF& box) {
        p.save();
        p.setPen(strokePen(color, t, boxed ? Qt::SquareCap : Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Insetting by half the stroke width puts the frame's outer edge on the box edge.
        const QRectF r = box.adjusted(t / 2, t / 2, -t / 2, -t / 2);
        if (boxed) {
            p.drawRect(r);
        } else {
            // Cancel lines leave 12% of the height clear at the top and bottom. cancel runs from
            // bottom-left to top-right, bcancel the other way, and xcancel draws both.
            const QRectF inner = box.adjusted(0, box.height() * 0.12, 0, -box.height() * 0.12);
            if (kind == QLatin1String("cancel") || kind == QLatin1String("xcancel"))
                p.drawLine(inner.bottomLeft(), inner.topRight());
            if (kind == QLatin1String("bcancel") || kind == QLatin1String("xcancel"))
                p.drawLine(inner.topLeft(), inner.bottomRight());
            if (kind == QLatin1String("sout"))
                p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
        }
        p.restore();
    };
    return makePainted(std::move(content), std::move(painter));
}

} // namespace

BoxPtr decoration(const DecorationNode& node, const MathStyle& style) {
    const QString kind = node.decorationKind();
    // \not is handled first because it may replace the content rather than draw over it.
    if (kind == QLatin1String("not"))
        return negation(node, style);

    static const QStringList marks = {
        QStringLiteral("boxed"),   QStringLiteral("fbox"),     QStringLiteral("cancel"),
        QStringLiteral("bcancel"), QStringLiteral("xcancel"),  QStringLiteral("sout"),
        QStringLiteral("phantom"), QStringLiteral("hphantom"), QStringLiteral("vphantom"),
        QStringLiteral("smash"),
    };
    // Mark kinds lay out the content and pass it to markedContent, while every other kind goes on
    // to the accent and brace drawing below.
    if (marks.contains(kind))
        return markedContent(kind, layout::node(node.content(), style), style);

    BoxPtr content = layout::node(node.content(), style);
    // An accent over one letter sits just above that letter's ink (x̄ lower than X̄), not above the
    // top of the font's line.
    static const QStringList letterAccents = {
        QStringLiteral("bar"),   QStringLiteral("hat"),   QStringLiteral("tilde"), QStringLiteral("vec"),
        QStringLiteral("dot"),   QStringLiteral("ddot"),  QStringLiteral("dddot"), QStringLiteral("acute"),
        QStringLiteral("grave"), QStringLiteral("breve"), QStringLiteral("check"), QStringLiteral("mathring"),
    };
    const MathNodeKind contentKind = node.content().kind();
    // The trim applies only to the listed accents over a variable or number that has ink. trim is
    // the blank space above the ink, less 0.17 em of clearance. Example: an ink top at 5 px and
    // 0.17 em = 2 px give trim 3. The box becomes 3 px shorter, and the child and its baseline
    // move 3 px up.
    if (letterAccents.contains(kind) &&
        (contentKind == MathNodeKind::variable || contentKind == MathNodeKind::number) &&
        !content->inkRect().isNull()) {
        const qreal trim = content->inkRect().top() - style.em(0.17);
        // A trim outside (0, height) would remove everything or add space, so in that case the
        // content is kept as it was.
        if (trim > 0 && trim < content->height()) {
            const std::optional<qreal> baseline = content->textBaseline();
            auto trimmed = std::make_unique<ContainerBox>(content->width(), content->height() - trim);
            if (baseline)
                trimmed->setTextBaseline(*baseline - trim);
            trimmed->addChild(std::move(content), QPointF(0, -trim));
            trimmed->finish();
            content = std::move(trimmed);
        }
    }
    const QColor color = style.color;
    // The defaults are a stroke of 0.06 em with 6 px above and 2 px below the content. These
    // padding defaults are in pixels, not em, and some branches below override them.
    qreal t = style.em(0.06);
    qreal padTop = 6;
    qreal padBottom = 2;
    bool inFront = false;
    // Each branch sets draw, which paints in the padded box's local coordinates of width W and
    // height H, with y growing downward.
    std::function<void(QPainter&, qreal W, qreal H)> draw;

    if (kind == QLatin1String("overline") || kind == QLatin1String("bar")) {
        // The stroke's upper edge sits 1 px below the box top, inside the top padding.
        draw = [t](QPainter& p, qreal W, qreal) { p.drawLine(QPointF(0, t / 2 + 1), QPointF(W, t / 2 + 1)); };
    } else if (kind == QLatin1String("underline")) {
        draw = [t](QPainter& p, qreal W, qreal H) {
            // This mirrors the overline, with the stroke's lower edge 1 px above the box bottom.
            p.drawLine(QPointF(0, H - t / 2 - 1), QPointF(W, H - t / 2 - 1));
        };
    } else if (kind == QLatin1String("hat") || kind == QLatin1String("widehat")) {
        // hat and widehat use em-based padding and a thicker stroke. The arms reach factor times W
        // on each side of the centre (0.36 for hat, 0.45 for widehat), from y = 0.195 em up to the
        // apex at 0.035 em.
        padTop = style.em(0.22);
        padBottom = style.em(0.02);
        t = style.em(0.072);
        const qreal factor = kind == QLatin1String("hat") ? 0.36 : 0.45;
        const qreal low = style.em(0.195);
        const qreal apex = style.em(0.035);
        draw = [factor, low, apex](QPainter& p, qreal W, qreal) {
            const qreal a = factor * W;
            const QPointF points[] = {QPointF(W / 2 - a, low), QPointF(W / 2, apex), QPointF(W / 2 + a, low)};
            p.drawPolyline(points, 3);
        };
    } else if (kind == QLatin1String("tilde") || kind == QLatin1String("widetilde")) {
        draw = [](QPainter& p, qreal W, qreal) {
            // Two quadratic segments form a wave around y = 3, spanning 10% to 90% of the width.
            QPainterPath path(QPointF(0.1 * W, 3));
            path.quadTo(QPointF(0.3 * W, 1), QPointF(0.5 * W, 3));
            path.quadTo(QPointF(0.7 * W, 5), QPointF(0.9 * W, 3));
            p.drawPath(path);
        };
    } else if (kind == QLatin1String("vec")) {
        draw = [](QPainter& p, qreal W, qreal) {
            // The shaft spans 15% to 85% of the width at y = 3, with a 3 px open head at its right
            // end.
            p.drawLine(QPointF(0.15 * W, 3), QPointF(0.85 * W, 3));
            const QPointF head[] = {QPointF(0.85 * W - 3, 0), QPointF(0.85 * W, 3), QPointF(0.85 * W - 3, 6)};
            p.drawPolyline(head, 3);
        };
    } else if (kind == QLatin1String("overrightarrow") || kind == QLatin1String("overleftarrow") ||
               kind == QLatin1String("overleftrightarrow")) {
        const bool right = kind == QLatin1String("overrightarrow");
        const bool both = kind == QLatin1String("overleftrightarrow");
        draw = [right, both](QPainter& p, qreal W, qreal) {
            // The shaft runs the full width at y = 3, with 3 px heads at one or both ends.
            p.drawLine(QPointF(0, 3), QPointF(W, 3));
            if (both) {
                const QPointF headRight[] = {QPointF(W - 3, 0), QPointF(W, 3), QPointF(W - 3, 6)};
                p.drawPolyline(headRight, 3);
                const QPointF headLeft[] = {QPointF(3, 0), QPointF(0, 3), QPointF(3, 6)};
                p.drawPolyline(headLeft, 3);
            } else if (right) {
                const QPointF head[] = {QPointF(W - 3, 0), QPointF(W, 3), QPointF(W - 3, 6)};
                p.drawPolyline(head, 3);
            } else {
                const QPointF head[] = {QPointF(3, 0), QPointF(0, 3), QPointF(3, 6)};
                p.drawPolyline(head, 3);
            }
        };
    } else if (kind == QLatin1String("underrightarrow") || kind == QLatin1String("underleftarrow")) {
        const bool right = kind == QLatin1String("underrightarrow");
        draw = [right](QPainter& p, qreal W, qreal H) {
            // The under arrows use the same shape placed 3 px above the bottom, in the bottom
            // padding.
            const qreal y = H - 3;
            p.drawLine(QPointF(0, y), QPointF(W, y));
            if (right) {
                const QPointF head[] = {QPointF(W - 3, y - 3), QPointF(W, y), QPointF(W - 3, y + 3)};
                p.drawPolyline(head, 3);
            } else {
                const QPointF head[] = {QPointF(3, y - 3), QPointF(0, y), QPointF(3, y + 3)};
                p.drawPolyline(head, 3);
            }
        };
    } else if (kind == QLatin1String("dot") || kind == QLatin1String("ddot") ||
               kind == QLatin1String("dddot")) {
        const int count = kind == QLatin1String("dot") ? 1 : kind == QLatin1String("ddot") ? 2 : 3;
        draw = [count, color](QPainter& p, qreal W, qreal) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            // Filled dots of radius 1.5 px are spaced 4 px apart and centred on W/2, so three dots
            // sit at W/2 - 4, W/2 and W/2 + 4.
            const qreal first = W / 2 - 2 * (count - 1);
            for (int i = 0; i < count; ++i)
                p.drawEllipse(QPointF(first + 4 * i, 3), 1.5, 1.5);
        };
    } else if (kind == QLatin1String("acute") || kind == QLatin1String("grave")) {
        const bool acute = kind == QLatin1String("acute");
        draw = [acute](QPainter& p, qreal W, qreal) {
            const qreal m = W / 2;
            // The stroke spans 20% of the width on each side of the centre. acute rises to the
            // right, and grave falls.
            const qreal a = 0.2 * W;
            if (acute)
                p.drawLine(QPointF(m - a, 6), QPointF(m + a, 3));
            else
                p.drawLine(QPointF(m - a, 3), QPointF(m + a, 6));
        };
    } else if (kind == QLatin1String("mathring")) {
        draw = [](QPainter& p, qreal W, qreal) { p.drawEllipse(QPointF(W / 2, 3), 2, 2); };
    } else if (kind == QLatin1String("utilde")) {
        // utilde swaps the padding so that the wave sits 3 px above the bottom of the box.
        padTop = 2;
        padBottom = 6;
        draw = [](QPainter& p, qreal W, qreal H) {
            const qreal y = H - 3;
            QPainterPath path(QPointF(0.1 * W, y));
            path.quadTo(QPointF(0.3 * W, y - 2), QPointF(0.5 * W, y));
            path.quadTo(QPointF(0.7 * W, y + 2), QPointF(0.9 * W, y));
            p.drawPath(path);
        };
    } else if (kind == QLatin1String("overgroup")) {
        draw = [](QPainter& p, qreal W, qreal) {
            // The rounded ends drop 4 px on both sides from a flat top at y = 2, which spans 10%
            // to 90% of the width.
            QPainterPath path(QPointF(0, 6));
            path.quadTo(QPointF(0, 2), QPointF(0.1 * W, 2));
            path.lineTo(0.9 * W, 2);
            path.quadTo(QPointF(W, 2), QPointF(W, 6));
            p.drawPath(path);
        };
    } else if (kind == QLatin1String("undergroup")) {
        padTop = 2;
        padBottom = 6;
        draw = [](QPainter& p, qreal W, qreal H) {
            QPainterPath path(QPointF(0, H - 6));
            path.quadTo(QPointF(0, H - 2), QPointF(0.1 * W, H - 2));
            path.lineTo(0.9 * W, H - 2);
            path.quadTo(QPointF(W, H - 2), QPointF(W, H - 6));
            p.drawPath(path);
        };
    } else if (kind == QLatin1String("breve")) {
        draw = [](QPainter& p, qreal W, qreal) {
            const qreal m = W / 2;
            const qreal a = 0.2 * W;
            QPainterPath path(QPointF(m - a, 3));
            // The curve dips from y = 3 at both ends toward y = 6 at the centre.
            path.quadTo(QPointF(m, 6), QPointF(m + a, 3));
            p.drawPath(path);
        };
    } else if (kind == QLatin1String("check") || kind == QLatin1String("widecheck")) {
        draw = [](QPainter& p, qreal W, qreal) {
            const qreal m = W / 2;
            const qreal a = 0.2 * W;
            // This is a V with its point at the centre, at y = 6.
            const QPointF points[] = {QPointF(m - a, 3), QPointF(m, 6), QPointF(m + a, 3)};
            p.drawPolyline(points, 3);
        };
    } else if (kind == QLatin1String("overbrace")) {
        padTop = 8;
        padBottom = 2;
        // Braces are drawn in front. The tip reaches y = -2, above the box, and the ink rectangle
        // below allows for it.
        inFront = true;
        draw = [](QPainter& p, qreal W, qreal) {
            QPainterPath path(QPointF(0, 8));
            path.quadTo(QPointF(0, 3), QPointF(0.1 * W, 3));
            path.lineTo(W / 2 - 4, 3);
            path.lineTo(W / 2, -2);
            path.lineTo(W / 2 + 4, 3);
            path.lineTo(0.9 * W, 3);
            path.quadTo(QPointF(W, 3), QPointF(W, 8));
            p.drawPath(path);
        };
    } else if (kind == QLatin1String("underbrace")) {
        padTop = 2;
        padBottom = 8;
        inFront = true;
        draw = [](QPainter& p, qreal W, qreal H) {
            const qreal y = H - 3;
            // This mirrors overbrace around y = H - 3, with the tip at H + 2, below the box.
            QPainterPath path(QPointF(0, y - 5));
            path.quadTo(QPointF(0, y), QPointF(0.1 * W, y));
            path.lineTo(W / 2 - 4, y);
            path.lineTo(W / 2, y + 5);
            path.lineTo(W / 2 + 4, y);
            path.lineTo(0.9 * W, y);
            path.quadTo(QPointF(W, y), QPointF(W, y - 5));
            p.drawPath(path);
        };
    } else {
        return content; // not a decoration this engine draws: the content alone
    }

    // The content gains the branch's top and bottom padding, and the ink's W and H come from the
    // padded box.
    BoxPtr padded = makePadding(std::move(content), 0, padTop, 0, padBottom);
    PainterSpec painter;
    painter.name = kind;
    painter.inFront = inFront;
    painter.color = color;
    const qreal W = padded->width();
    const qreal H = padded->height();
    // The ink reaches one stroke width beyond the box sideways, and 2 px plus a stroke width above
    // and below, which covers the brace tips.
    painter.ink = QRectF(-t, -2 - t, W + 2 * t, H + 4 + 2 * t);
    painter.paint = [draw, color, t](QPainter& p, const QRectF& box) {
        p.save();
        // Translating to the box's corner lets every draw function work in local coordinates.
        p.translate(box.topLeft());
        p.setPen(strokePen(color, t));
        p.setBrush(Qt::NoBrush);
        draw(p, box.width(), box.height());
        p.restore();
    };
    return makePainted(std::move(padded), std::move(painter));
}

BoxPtr xArrow(const XArrowNode& node, const MathStyle& style) {
    // Labels are set at 0.65 of the style's size.
    const MathStyle labelStyle = style.scaled(0.65);
    BoxPtr aboveBox = layout::node(node.above(), labelStyle);
    BoxPtr belowBox = node.below() ? layout::node(*node.below(), labelStyle) : nullptr;
    // The arrow reaches past its longest label.
    const qreal labels = qMax(aboveBox->width(), belowBox ? belowBox->width() : 0);
    // The arrow is at least minWidth em long and 0.8 em longer than the widest label. A 30 px
    // label with 0.8 em = 8 px gives 38 px unless minWidth is larger.
    const qreal width = qMax(style.em(node.minWidth()), labels + style.em(0.8));
    const qreal height = style.em(0.4);
    // The stroke is 0.06 em, held between 1 and 2 px.
    const qreal t = qBound<qreal>(1.0, style.em(0.06), 2.0);
    const QString direction = node.direction();
    const QColor color = style.color;
    // Two-line arrows (equilibria, double arrows) keep their lines this far from the centre.
    const qreal spread = style.em(0.09);
    PainterSpec painter;
    painter.name = QStringLiteral("x") + direction + QStringLiteral("arrow");
    if (direction == QLatin1String("right") || direction == QLatin1String("left"))
        painter.name = direction == QLatin1String("right") ? QStringLiteral("xrightarrow")
                                                           : QStringLiteral("xleftarrow");
    painter.color = color;
    painter.ink = QRectF(-t, -t, width + 2 * t, height + 2 * t);
    painter.paint = [direction, color, t, spread](QPainter& p, const QRectF& box) {
        const qreal W = box.width();
        const qreal H = box.height();
        // Heads and barbs reach 0.35 of the box height back and out from their tip, and single
        // lines sit at mid-height.
        const qreal d = 0.35 * H;
        const qreal y = H / 2;
        p.save();
        p.translate(box.topLeft());
        p.setPen(strokePen(color, t));
        // A head at x pointing right (+1) or left (-1); a harpoon draws only its upper or lower barb.
        auto head = [&](qreal x, qreal at, int towards, int barbs) {
            // barbs is a bit mask: 1 draws the upper barb, 2 the lower and 3 both. towards flips
            // the barbs behind a left-pointing tip.
            if (barbs & 1)
                p.drawLine(QPointF(x, at), QPointF(x - towards * d, at - d));
            if (barbs & 2)
                p.drawLine(QPointF(x, at), QPointF(x - towards * d, at + d));
        };
        auto line = [&](qreal from, qreal to, qreal at) { p.drawLine(QPointF(from, at), QPointF(to, at)); };
        if (direction == QLatin1String("left")) {
            line(0, W, y);
            head(0, y, -1, 3);
        } else if (direction == QLatin1String("leftright")) {
            line(0, W, y);
            head(0, y, -1, 3);
            head(W, y, 1, 3);
        } else if (direction == QLatin1String("mapsto")) {
            line(0, W, y);
            head(W, y, 1, 3);
            p.drawLine(QPointF(0, y - d), QPointF(0, y + d));
        } else if (direction == QLatin1String("equal")) {
            // equal draws two bare lines without heads.
            line(0, W, y - spread);
            line(0, W, y + spread);
        } else if (direction.startsWith(QLatin1String("equilibrium"))) {
            // The longer harpoon shows the side the equilibrium favours.
            const bool favourRight = direction == QLatin1String("equilibriumRight");
            const bool favourLeft = direction == QLatin1String("equilibriumLeft");
            // The upper harpoon points right and the lower one left. In the favouring forms, the
            // other harpoon is inset 22% of the width at both ends, so the favoured one is longer.
            // Plain equilibrium has neither inset.
            const qreal inset = 0.22 * W;
            line(favourLeft ? inset : 0, favourLeft ? W - inset : W, y - spread);
            head(favourLeft ? W - inset : W, y - spread, 1, 1);
            line(favourRight ? inset : 0, favourRight ? W - inset : W, y + spread);
            head(favourRight ? inset : 0, y + spread, -1, 2);
        } else if (direction == QLatin1String("rightleft")) {
            // rightleft places its two full arrows 1.6 times farther from the centre than the
            // other two-line forms.
            line(0, W, y - 1.6 * spread);
            head(W, y - 1.6 * spread, 1, 3);
            line(0, W, y + 1.6 * spread);
            head(0, y + 1.6 * spread, -1, 3);
        } else if (direction.at(0).isUpper()) {
            // Double arrows: \xRightarrow, \xLeftarrow, \xLeftrightarrow.
            const bool toRight = direction != QLatin1String("Left");
            const bool toLeft = direction != QLatin1String("Right");
            // Both lines stop 0.6 times d short of each end that has a head, so the single head
            // closes over them.
            line(toLeft ? d * 0.6 : 0, toRight ? W - d * 0.6 : W, y - spread);
            line(toLeft ? d * 0.6 : 0, toRight ? W - d * 0.6 : W, y + spread);
            if (toRight)
                head(W, y, 1, 3);
            if (toLeft)
                head(0, y, -1, 3);
        } else {
            // Any other direction, right included, draws a single right-pointing arrow.
            line(0, W, y);
            head(W, y, 1, 3);
        }
        p.restore();
    };
    std::vector<BoxPtr> children;
    const qreal aboveHeight = aboveBox->height() + style.em(0.05);
    const qreal belowHeight = belowBox ? belowBox->height() + style.em(0.05) : 0;
    // Each label is separated from the arrow by a 0.05 em gap, which aboveHeight and belowHeight
    // include.
    children.push_back(makePadding(std::move(aboveBox), 0, 0, 0, style.em(0.05)));
    children.push_back(makePaintedBox(width, height, std::move(painter)));
    if (belowBox)
        children.push_back(makePadding(std::move(belowBox), 0, style.em(0.05), 0, 0));
    // The arrow stays centred in the box, level with the relations beside it.
    const qreal extra = aboveHeight - belowHeight;
    // Example: an aboveHeight of 10 with no label below adds a 10 px spacer at the bottom. When
    // the lower label is taller, a spacer is inserted at the top instead.
    if (extra > 0)
        children.push_back(makeSpace(0, extra));
    else if (extra < 0)
        children.insert(children.begin(), makeSpace(0, -extra));
    // makeColumn's default alignment centres each part horizontally within the widest one.
    return makeColumn(std::move(children));
}

} // namespace quenda::formula::layout
