#include "formula/render/math_formula.h"

#include "formula/parser/parser.h"
#include "formula/render/math_node_widget.h"

#include <QPainter>

namespace quenda::formula {

MathFormula MathFormula::build(const QString& source, const MathTextStyle& style, qreal scale) {
    MathFormula formula;
    MathStyle root;
    root.size = style.fontSize.value_or(14) * scale;
    root.color = style.color.value_or(QColor(Qt::black));
    root.bold = style.fontWeight >= 700;
    root.italic = style.italic;
    root.level = style.display ? 0 : 1;
    try {
        Parser parser;
        const MathNodePtr node = parser.parse(source);
        formula._box = MathNodeWidget::build(*node, root);
        formula._unknownCommands = parser.unknownCommands();
    } catch (const ParseException& e) {
        formula._error = e.toString();
    } catch (const NumberFormatException& e) {
        formula._error = e.toString();
    } catch (const std::exception& e) {
        formula._error = QString::fromUtf8(e.what());
    }
    return formula;
}

QSizeF MathFormula::size() const {
    return _box ? QSizeF(qMax<qreal>(_box->width(), 0), qMax<qreal>(_box->height(), 0)) : QSizeF();
}

QRectF MathFormula::bounds() const {
    if (!_box)
        return QRectF();
    const QRectF layout(QPointF(0, 0), size());
    return _box->inkRect().isNull() ? layout : layout.united(_box->inkRect());
}

void MathFormula::paint(QPainter& painter, QPointF topLeft) const {
    if (!_box)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    _box->paint(painter, topLeft);
    painter.restore();
}

std::vector<BoxItem> MathFormula::describe() const {
    std::vector<BoxItem> items;
    if (_box)
        _box->describe(items, QPointF(), true);
    return items;
}

QImage MathFormula::toImage(qreal devicePixelRatio, const QColor& background, qreal margin) const {
    const QRectF area = bounds().adjusted(-margin, -margin, margin, margin);
    const QSize pixels(qMax(1, qCeil(area.width() * devicePixelRatio)),
                       qMax(1, qCeil(area.height() * devicePixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(background);
    QPainter painter(&image);
    paint(painter, -area.topLeft());
    painter.end();
    return image;
}

} // namespace quenda::formula
