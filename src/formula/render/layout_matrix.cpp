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

// Cells padded p left and right and p/2 above and below, centred in their column and row. Columns
// are as wide as their widest cell and rows as tall as their tallest; a row shorter than the
// others leaves its last columns empty.
Grid buildGrid(const MatrixNode& node, const MathStyle& style) {
    const qreal p = style.em(0.3);
    Grid grid;
    std::vector<std::vector<BoxPtr>> cells;
    for (const MatrixRow& row : node.rows()) {
        std::vector<BoxPtr> boxesOfRow;
        for (const MathNodePtr& cell : row)
            boxesOfRow.push_back(makePadding(layout::node(*cell, style), p, p / 2, p, p / 2));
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
    grid.box = std::make_unique<ContainerBox>(width, height);
    qreal y = 0;
    for (size_t r = 0; r < cells.size(); ++r) {
        qreal x = 0;
        std::vector<QRectF> rects;
        for (size_t c = 0; c < cells[r].size(); ++c) {
            BoxPtr& cell = cells[r][c];
            const QRectF rect(x + (columnWidths[c] - cell->width()) / 2,
                              y + (rowHeights[r] - cell->height()) / 2, cell->width(), cell->height());
            rects.push_back(rect);
            grid.box->addChild(std::move(cell), rect.topLeft());
            x += columnWidths[c];
        }
        grid.cells.push_back(std::move(rects));
        y += rowHeights[r];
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
BoxPtr linedGrid(const MatrixNode& node, const MathStyle& style) {
    Grid grid = buildGrid(node, style);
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
                if (c >= 0 && c < grid.columns && columnRight[size_t(c)] >= 0)
                    lines.push_back({QPointF(columnRight[size_t(c)], top),
                                     QPointF(columnRight[size_t(c)], bottom), dashed});
            }
        };
        vertical(node.columnLines(), false);
        vertical(node.dashedColumnLines(), true);
        if (node.dashedRowLines()) {
            for (int r : *node.dashedRowLines()) {
                if (r >= 0 && r < rows && rowBottom[size_t(r)] >= 0)
                    lines.push_back(
                        {QPointF(left, rowBottom[size_t(r)]), QPointF(right, rowBottom[size_t(r)]), true});
            }
        }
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

// Rows of cells with a gap after every cell but the last, each row padded above and below.
BoxPtr lineOfCells(const MatrixRow& row, const MathStyle& style, qreal gap, qreal vertical) {
    std::vector<BoxPtr> cells;
    for (size_t i = 0; i < row.size(); ++i) {
        BoxPtr cell = layout::node(*row[i], style);
        if (i + 1 < row.size())
            cell = makePadding(std::move(cell), 0, 0, gap, 0);
        cells.push_back(std::move(cell));
    }
    BoxPtr line = cells.empty() ? makeSpace(0, 0) : makeRow(std::move(cells));
    return makePadding(std::move(line), 0, vertical, 0, vertical);
}

} // namespace

BoxPtr matrix(const MatrixNode& node, const MathStyle& style) {
    const QString& kind = node.matrixKind();
    const qreal p = style.em(0.3);
    if (kind == QLatin1String("aligned") || kind == QLatin1String("gather") ||
        kind == QLatin1String("gathered")) {
        std::vector<BoxPtr> lines;
        for (const MatrixRow& row : node.rows())
            lines.push_back(lineOfCells(row, style, style.em(0.6), style.em(0.35)));
        if (lines.empty())
            return makeSpace(0, 0);
        return makeColumn(std::move(lines),
                          kind == QLatin1String("aligned") ? HAlign::start : HAlign::center);
    }
    if (kind == QLatin1String("cases")) {
        std::vector<BoxPtr> lines;
        for (const MatrixRow& row : node.rows())
            lines.push_back(lineOfCells(row, style, 2 * p, p / 2));
        BoxPtr column = lines.empty() ? makeSpace(0, 0) : makeColumn(std::move(lines), HAlign::start);
        return autoDelimited(std::move(column), QStringLiteral("{"), QString(), style);
    }
    if (node.hasAnyLines())
        return linedGrid(node, style);

    Grid grid = buildGrid(node, style);
    grid.box->finish();
    BoxPtr box = std::move(grid.box);
    QString open;
    QString close;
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
    if (open.isEmpty())
        return box;
    return autoDelimited(std::move(box), open, close, style);
}

BoxPtr substack(const SubstackNode& node, const MathStyle& style) {
    const MathStyle lineStyle = style.scaled(0.85);
    std::vector<BoxPtr> lines;
    for (const MathNodePtr& line : node.lines())
        lines.push_back(makePadding(layout::node(*line, lineStyle), 0, 1, 0, 1));
    if (lines.empty())
        return makeSpace(0, 0);
    return makeColumn(std::move(lines));
}

} // namespace quenda::formula::layout
