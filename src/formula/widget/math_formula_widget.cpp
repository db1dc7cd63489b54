/*
 * Hosts one formula as a widget. The constructor builds the formula once, and if it is invalid it
 * embeds the view from the caller's error builder in a layout without margins; the size hints and
 * height-for-width then defer to that view. For a valid formula, paintScale, heightForWidth and
 * paintEvent share one rule: below the natural width, everything shrinks by width over natural
 * width, so the height reported matches the height painted.
 */
#include "formula/widget/math_formula_widget.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quenda::formula {

MathFormulaWidget::MathFormulaWidget(const QString& formula, const MathTextStyle& style, qreal scale,
                                     ErrorBuilder onError, QWidget* parent)
    : QWidget(parent), _source(formula), _formula(MathFormula::build(formula, style, scale)) {
    setFocusPolicy(Qt::NoFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (!_formula.isValid()) {
        // The builder may be empty or return null; then nothing is shown and the hints fall to
        // zero.
        if (onError)
            _errorView = onError(_formula.errorMessage());
        if (_errorView) {
            auto* layout = new QVBoxLayout(this);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(_errorView);
        }
    }
}

qreal MathFormulaWidget::paintScale() const {
    const qreal natural = _formula.bounds().width();
    if (natural <= 0 || width() >= natural)
        return 1.0;
    // A natural width of 200 in a widget 150 wide draws at 0.75; a negative width is clamped to 0.
    return qMax<qreal>(width(), 0) / natural;
}

QSize MathFormulaWidget::sizeHint() const {
    if (!_formula.isValid())
        return _errorView ? _errorView->sizeHint() : QSize(0, 0);
    const QRectF bounds = _formula.bounds();
    return QSize(int(std::ceil(bounds.width())), int(std::ceil(bounds.height())));
}

QSize MathFormulaWidget::minimumSizeHint() const {
    if (!_formula.isValid())
        return _errorView ? _errorView->minimumSizeHint() : QSize(0, 0);
    return QSize(1, 1);
}

bool MathFormulaWidget::hasHeightForWidth() const {
    return _formula.isValid() || (_errorView && _errorView->hasHeightForWidth());
}

int MathFormulaWidget::heightForWidth(int width) const {
    if (!_formula.isValid())
        return _errorView ? _errorView->heightForWidth(width) : 0;
    const QRectF bounds = _formula.bounds();
    if (bounds.width() <= 0 || width >= bounds.width())
        return int(std::ceil(bounds.height()));
    // This uses the same factor as paintScale: a height of 40 at width 100 of a natural 200 gives
    // ceil(20) = 20.
    return int(std::ceil(bounds.height() * width / bounds.width()));
}

void MathFormulaWidget::paintEvent(QPaintEvent*) {
    if (!_formula.isValid())
        return;
    const QRectF bounds = _formula.bounds();
    const qreal scale = paintScale();
    QPainter painter(this);
    // Translating before scaling keeps this vertical centring offset in widget pixels.
    painter.translate(0, (height() - bounds.height() * scale) / 2);
    painter.scale(scale, scale);
    // A numbered equation given a whole line: centred, its numbers at the right edge.
    const qreal lineWidth = width() - (bounds.width() - _formula.size().width());
    // Shifting by the negated top-left puts the bounds' corner at the origin, since the bounds may
    // start left of or above zero.
    _formula.paint(painter, -bounds.topLeft(), lineWidth);
}

} // namespace quenda::formula
