// A formula of a reply, drawn by the formula engine's MathFormulaWidget: display formulas centred
// in the full width with 16 pixels above and below (scrolling sideways when wider), inline ones at
// their natural size. A formula the engine cannot draw shows its source instead.
#pragma once

#include "markdown/markdown_theme.h"
#include "markdown/widgets/block_view.h"

class QScrollArea;

namespace quenda::formula {
class MathFormulaWidget;
}

namespace quenda::markdown {

class LatexWidget : public MdBlockWidget {
    Q_OBJECT
public:
    LatexWidget(QString latex, bool isDisplay, const MarkdownTheme& theme, QWidget* parent = nullptr);

    const QString& latex() const { return _latex; }
    bool isDisplay() const { return _display; }
    bool hasError() const;
    formula::MathFormulaWidget* formulaWidget() const { return _formula; }

    QString copyText() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    int naturalWidth(int cap) const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QString _latex;
    bool _display;
    MarkdownTheme _theme;
    QScrollArea* _scroll = nullptr;
    QWidget* _holder = nullptr;
    formula::MathFormulaWidget* _formula = nullptr;
};

} // namespace quenda::markdown
