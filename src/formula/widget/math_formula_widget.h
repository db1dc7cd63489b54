#pragma once

#include "formula/render/math_formula.h"

#include <QWidget>

#include <functional>

namespace quenda::formula {

// The formula engine's entry view: parses and lays out `formula` once, then paints it aligned to
// the left edge and centred vertically, shrunk uniformly when offered less width than it needs
// (never enlarged). When the formula cannot be parsed or drawn, it shows the view `onError` builds
// instead (the view becomes this widget's child). The formula is painted, not text, so it never
// takes part in text selection.
class MathFormulaWidget : public QWidget {
    Q_OBJECT
public:
    using ErrorBuilder = std::function<QWidget*(const QString& message)>;

    MathFormulaWidget(const QString& formula, const MathTextStyle& style, qreal scale, ErrorBuilder onError,
                      QWidget* parent = nullptr);

    const QString& source() const { return _source; }
    const MathFormula& formula() const { return _formula; }
    bool hasError() const { return !_formula.isValid(); }
    QWidget* errorView() const { return _errorView; }
    // The factor the formula is drawn at for the current width (1 when it fits).
    qreal paintScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _source;
    MathFormula _formula;
    QWidget* _errorView = nullptr;
};

} // namespace quenda::formula
