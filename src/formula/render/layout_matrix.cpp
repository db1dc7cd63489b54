// Matrix-like environments (grids, aligned lines, cases, arrays with rules) and \substack.
#include "formula/render/layout_rules.h"

#include <QPainter>

namespace quenda::formula::layout {

namespace {

struct Grid {
    std::unique_ptr<ContainerBox> box;
    // The padded cell boxes relative to the grid's top-left corner; rows may be shorter than others.
    std::vector<std::vector<QRectF>> cells;
    int columns = 0;
};

// How a kind of environment sets its cells.
struct GridSpec {
    qreal padX = 0;          // space on both sides of every cell
    qreal padY = 0;          // space above and below every cell
    qreal rowGap = 0;        // extra space between rows
    qreal pairGap = 0;       // space before every other column (aligned pairs)
    qreal columnGap = 0;     // space between neighbouring columns
    bool alignPairs = false; // columns alternately right and left aligned (aligned, align)
    QString aligns;          // l, c or r per column (arrays); missing columns are centred
    int align(int column) const {
        if (alignPairs)
            return column % 2 == 0 ? 1 : -1;
        if (column < aligns.size())
            return aligns.at(column) == u'l' ? -1 : aligns.at(column) == u'r' ? 1 : 0;
        return 0;
    }
};

// Cells padded and placed in their column (left, centre or right) and centred in their row.
// Columns are as wide as their widest cell and rows as tall as their tallest; a row shorter than
// the others leaves its last columns empty.
Grid buildGrid(const MatrixNode& node, const MathStyle& style, const GridSpec& spec) {
    Grid grid;
    std::vector<std::vector<BoxPtr>> cells;
    for (const MatrixRow& row : node.rows()) {
        std::vector<BoxPtr> boxesOfRow;
        for (size_t c = 0; c < row.size(); ++c) {
            const qreal before =
                (spec.alignPairs && c > 0 && c % 2 == 0 ? spec.pairGap : 0) + (c > 0 ? spec.columnGap : 0);
            boxesOfRow.push_back(makePadding(layout::node(*row[c], style), spec.padX + before, spec.padY,
                                             spec.padX, spec.padY));
        }
        grid.columns = qMax(grid.columns, int(boxesOfRow.size()));
        cells.push_back(std::move(boxesOfRow));
    }
    std::vector<qreal> columnWidths(size_t(grid.columns), 0);
    std::vector<qreal> rowHeights(cells.size(), 0);
    for (size_t r = 0; r < cells.size(); ++r) {
        for (size_t c = 0; c < cells[r].size(); ++c) {
            columnWidths[c] = qMax(columnWidths[c], cells[r][c]->width());
            rowHeights[r] = qMax(rowHeights[r], cells[r][c]->height());
        }
    }
    qreal width = 0;
    for (qreal w : columnWidths)
        width += w;
    qreal height = 0;
    for (qreal h : rowHeights)
        height += h;
    if (!cells.empty())
        height += spec.rowGap * qreal(cells.size() - 1);
    grid.box = std::make_unique<ContainerBox>(width, height);
    qreal y = 0;
    for (size_t r = 0; r < cells.size(); ++r) {
        qreal x = 0;
        std::vector<QRectF> rects;
        for (size_t c = 0; c < cells[r].size(); ++c) {
            BoxPtr& cell = cells[r][c];
            const qreal free = columnWidths[c] - cell->width();
            const int align = spec.align(int(c));
            const qreal dx = align < 0 ? 0 : align > 0 ? free : free / 2;
            const QRectF rect(x + dx, y + (rowHeights[r] - cell->height()) / 2, cell->width(),
                              cell->height());
            rects.push_back(rect);
            grid.box->addChild(std::move(cell), rect.topLeft());
            x += columnWidths[c];
        }
        grid.cells.push_back(std::move(rects));
        y += rowHeights[r] + spec.rowGap;
    }
    return grid;
}

void drawDashed(QPainter& painter, QPointF from, QPointF to) {
    const QLineF line(from, to);
    const qreal length = line.length();
    if (length <= 0)
        return;
    const QPointF unit = (to - from) / length;
    for (qreal d = 0; d < length; d += 6)
        painter.drawLine(from + unit * d, from + unit * qMin(d + 3, length));
}

// The grid with its column and row rules drawn over it once the cells are placed.
BoxPtr linedGrid(const MatrixNode& node, const MathStyle& style, const GridSpec& spec) {
    Grid grid = buildGrid(node, style, spec);
    const int rows = int(grid.cells.size());
    std::vector<qreal> columnRight(size_t(grid.columns), -1);
    std::vector<qreal> rowBottom(size_t(rows), -1);
    for (int r = 0; r < rows; ++r) {
        for (size_t c = 0; c < grid.cells[size_t(r)].size(); ++c) {
            const QRectF& rect = grid.cells[size_t(r)][c];
            columnRight[c] = qMax(columnRight[c], rect.right());
            rowBottom[size_t(r)] = qMax(rowBottom[size_t(r)], rect.bottom());
        }
    }
    struct Line {
        QPointF from;
        QPointF to;
        bool dashed;
    };
    std::vector<Line> lines;
    if (rows > 0 && !grid.cells.front().empty()) {
        const QRectF first = grid.cells.front().front();
        const qreal top = first.top();
        const qreal bottom = rowBottom.back();
        const qreal left = first.left();
        qreal right = left;
        for (qreal r : columnRight)
            right = qMax(right, r);
        auto vertical = [&](const std::optional<QList<int>>& positions, bool dashed) {
            if (!positions)
                return;
            for (int c : *positions) {
                // -1 is the left edge, as in LaTeX's {|c|c|}.
                if (c == -1)
                    lines.push_back({QPointF(left, top), QPointF(left, bottom), dashed});
                else if (c >= 0 && c < grid.columns && columnRight[size_t(c)] >= 0)
                    lines.push_back({QPointF(columnRight[size_t(c)], top),
                                     QPointF(columnRight[size_t(c)], bottom), dashed});
            }
        };
        vertical(node.columnLines(), false);
        vertical(node.dashedColumnLines(), true);
        auto horizontal = [&](const std::optional<QList<int>>& positions, bool dashed) {
            if (!positions)
                return;
            for (int r : *positions) {
                // -1 is the top edge (an \hline before the first row).
                if (r == -1)
                    lines.push_back({QPointF(left, top), QPointF(right, top), dashed});
                else if (r >= 0 && r < rows && rowBottom[size_t(r)] >= 0)
                    lines.push_back(
                        {QPointF(left, rowBottom[size_t(r)]), QPointF(right, rowBottom[size_t(r)]), dashed});
            }
        };
        horizontal(node.rowLines(), false);
        horizontal(node.dashedRowLines(), true);
    }
    const qreal width = style.em(0.06);
    const QColor color = style.color;
    PainterSpec painter;
    painter.name = QStringLiteral("arrayLines");
    painter.inFront = true;
    painter.color = color;
    painter.ink = QRectF(0, 0, grid.box->width(), grid.box->height()).adjusted(-width, -width, width, width);
    painter.paint = [lines, width, color](QPainter& p, const QRectF& box) {
        p.save();
        p.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
        for (const Line& line : lines) {
            const QPointF from = box.topLeft() + line.from;
            const QPointF to = box.topLeft() + line.to;
            if (line.dashed)
                drawDashed(p, from, to);
            else
                p.drawLine(from, to);
        }
        p.restore();
    };
    grid.box->setPainter(std::move(painter));
    grid.box->finish();
    return std::move(grid.box);
}

} // namespace

BoxPtr matrix(const MatrixNode& node, const MathStyle& style) {
    static const QStringList alignedKinds = {
        QStringLiteral("aligned"), QStringLiteral("align"),    QStringLiteral("align*"),
        QStringLiteral("alignat"), QStringLiteral("alignat*"), QStringLiteral("alignedat"),
        QStringLiteral("split"),   QStringLiteral("flalign"),  QStringLiteral("flalign*"),
    };
    static const QStringList gatheredKinds = {
        QStringLiteral("gather"),    QStringLiteral("gather*"),   QStringLiteral("gathered"),
        QStringLiteral("equation"),  QStringLiteral("equation*"), QStringLiteral("multline"),
        QStringLiteral("multline*"),
    };
    QString kind = node.matrixKind();
    if (kind.endsWith(QLatin1Char('*')) && kind.contains(QLatin1String("matrix")))
        kind.chop(1);
    GridSpec spec;
    // Matrices, arrays and cases set their cells in text style, also inside a display formula
    // (a fraction in a cell is text-sized); the aligned and gathered lines and dcases in display
    // style.
    MathStyle cellStyle = style.level == 0 ? styleAtLevel(style, 1) : style;
    QString open;
    QString close;
    if (alignedKinds.contains(kind)) {
        // Lines up at "&": right-aligned and left-aligned columns in pairs, the pairs 1 em apart.
        spec.alignPairs = true;
        spec.pairGap = style.em(1.0);
        spec.rowGap = style.em(0.3);
        cellStyle = styleAtLevel(style, 0);
    } else if (gatheredKinds.contains(kind)) {
        spec.rowGap = style.em(0.3);
        spec.columnGap = style.em(1.0);
        cellStyle = styleAtLevel(style, 0);
    } else if (kind == QLatin1String("cases") || kind == QLatin1String("dcases") ||
               kind == QLatin1String("rcases")) {
        // Left-aligned columns a quad apart, rows a little looser than a matrix's.
        spec.aligns = QStringLiteral("ll");
        spec.columnGap = style.em(1.0);
        spec.padY = style.em(0.12);
        if (kind == QLatin1String("rcases"))
            close = QStringLiteral("}");
        else
            open = QStringLiteral("{");
        if (kind == QLatin1String("dcases"))
            cellStyle = styleAtLevel(style, 0);
    } else if (kind == QLatin1String("smallmatrix")) {
        cellStyle = style.script();
        spec.columnGap = style.em(0.278);
    } else {
        // Columns 1 em apart; arrays keep half of that outside their first and last columns (where
        // their rules are drawn), matrices sit close to their delimiters.
        spec.padY = style.em(0.05);
        spec.aligns = node.columnAligns();
        if (node.hasAnyLines() || !node.columnAligns().isEmpty())
            spec.padX = style.em(0.5);
        else
            spec.columnGap = style.em(1.0);
        if (kind == QLatin1String("pmatrix")) {
            open = QStringLiteral("(");
            close = QStringLiteral(")");
        } else if (kind == QLatin1String("bmatrix")) {
            open = QStringLiteral("[");
            close = QStringLiteral("]");
        } else if (kind == QLatin1String("vmatrix")) {
            open = close = QStringLiteral("|");
        } else if (kind == QLatin1String("Vmatrix")) {
            open = close = QString(QChar(0x2016));
        } else if (kind == QLatin1String("Bmatrix")) {
            open = QStringLiteral("{");
            close = QStringLiteral("}");
        }
    }
    if (node.rows().empty() && open.isEmpty() && close.isEmpty())
        return makeSpace(0, 0);
    BoxPtr box;
    if (node.hasAnyLines()) {
        box = linedGrid(node, cellStyle, spec);
    } else {
        Grid grid = buildGrid(node, cellStyle, spec);
        grid.box->finish();
        box = std::move(grid.box);
    }
    // Cases are drawn with the cells' own spaces; the outer cells sit flush with the brace.
    if (open.isEmpty() && close.isEmpty())
        return box;
    return autoDelimited(std::move(box), open, close, style);
}

BoxPtr substack(const SubstackNode& node, const MathStyle& style) {
    // Lines at the size of the script they stand in, centred; the first line's baseline is the
    // stack's, so that limits below an operator sit where a one-line limit would.
    std::vector<BoxPtr> lines;
    for (const MathNodePtr& line : node.lines())
        lines.push_back(makePadding(layout::node(*line, style), 0, 1, 0, 1));
    if (lines.empty())
        return makeSpace(0, 0);
    const std::optional<qreal> firstBaseline = lines.front()->textBaseline();
    BoxPtr column = makeColumn(std::move(lines));
    if (firstBaseline && !column->textBaseline())
        column->setTextBaseline(*firstBaseline);
    return column;
}

} // namespace quenda::formula::layout
