/*
 * Builds the reply widget for a LaTeX formula around the formula engine's MathFormulaWidget. When
 * the engine reports an error, the widget shows a fallback made by the factory lambda and places
 * it directly. Display formulas get a framed box with a label and the source; inline ones get a
 * small code-style box. Otherwise the formula sits in a holder inside a scroll area with no
 * vertical bar. heightForWidth and resizeEvent share the same margins: 16 px above and below a
 * display formula, 8 px around a display fallback.
 */
#include "markdown/widgets/latex_view.h"

#include "markdown/widgets/flow_builder.h"
#include "markdown/widgets/flow_selection.h"
#include "markdown/widgets/md_icons.h"
#include "markdown/widgets/scroll_style.h"

#include "formula/widget/math_formula_widget.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace quenda::markdown {

namespace {

// The display formula's stand-in: a box with a function icon, "LaTeX 公式" and the source.
class DisplayFallback : public QWidget {
public:
    DisplayFallback(const QString& latex, const MarkdownTheme& theme) : _theme(theme) {
        _source = new FlowView(this);
        FlowOptions options;
        options.alignment = Qt::AlignHCenter;
        MdTextStyle style = theme.codeBlockStyle.withItalic(true);
        _source->setFlow(FlowBuilder(theme).build({std::make_shared<MdText>(latex)}, style, options), true);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // The source has 16 px padding above it, then an 18 px label row and an 8 px gap, with 16 px
    // below it. It is 32 px narrower than the box, so width 300 gives it 268. resizeEvent places
    // it with the same numbers.
    int heightForWidth(int width) const override {
        return 16 + 18 + 8 + _source->heightForWidth(std::max(1, width - 32)) + 16;
    }
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        _source->setGeometry(16, 16 + 18 + 8, std::max(1, width() - 32),
                             _source->heightForWidth(std::max(1, width() - 32)));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The path is inset by half a pixel so the 1 px border falls on pixel centres.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(path, _theme.codeBlockBackground);
        p.setPen(QPen(_theme.codeBlockBorderColor.value_or(QColor(0xE0E0E0)), 1));
        p.drawPath(path);
        QFont f = QGuiApplication::font();
        f.setPixelSize(12);
        const QString label = QStringLiteral("LaTeX 公式");
        // The row is the 18 px icon, a 4 px gap, then the label, and it is centred as a whole. The
        // text therefore starts 22 px after the icon's left edge.
        const int w = 18 + 4 + QFontMetrics(f).horizontalAdvance(label);
        const int x = (width() - w) / 2;
        icons::draw(p, QRectF(x, 16, 18, 18), icons::functions, QColor(0x9E9E9E), 16);
        p.setFont(f);
        p.setPen(QColor(0x9E9E9E));
        p.drawText(QRect(x + 22, 16, w, 18), Qt::AlignVCenter | Qt::AlignLeft, label);
    }

private:
    MarkdownTheme _theme;
    FlowView* _source;
};

// The inline formula's stand-in: the source in italic inline-code style in a small box.
class InlineFallback : public QWidget {
public:
    InlineFallback(const QString& latex, const MarkdownTheme& theme)
        : _latex(latex), _font(theme.inlineCodeStyle.withItalic(true).font()),
          _color(theme.inlineCodeStyle.color.value_or(theme.textColor())),
          _background(theme.inlineCodeBackground) {}
    QSize sizeHint() const override {
        const QFontMetrics fm(_font);
        // Adds 4 px on the left and right and 2 px at the top and bottom, matching the inset used
        // in paintEvent.
        return {fm.horizontalAdvance(_latex) + 8, fm.height() + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        p.fillPath(path, _background);
        p.setFont(_font);
        p.setPen(_color);
        p.drawText(rect().adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignVCenter, _latex);
    }

private:
    QString _latex;
    QFont _font;
    QColor _color, _background;
};

} // namespace

LatexWidget::LatexWidget(QString latex, bool isDisplay, const MarkdownTheme& theme, QWidget* parent)
    : MdBlockWidget(parent), _latex(std::move(latex)), _display(isDisplay), _theme(theme) {
    formula::MathTextStyle style;
    style.fontSize = _display ? 18 : theme.textStyle.sizeOr(16);
    style.color = theme.textColor();
    style.fontWeight = theme.textStyle.fontWeight.value_or(400);
    // Display formulas are set in TeX's display style (higher superscripts, limits below sums).
    style.display = _display;
    // These copies feed the fallback factory, which captures them by value rather than capturing
    // this.
    const MarkdownTheme copy = theme;
    const QString source = _latex;
    const bool display = _display;
    _formula = new formula::MathFormulaWidget(_latex, style, formula::MathFormula::kDefaultScale,
                                              [copy, source, display](const QString&) -> QWidget* {
                                                  if (display)
                                                      return new DisplayFallback(source, copy);
                                                  return new InlineFallback(source, copy);
                                              });
    // A fallback's height depends on its width, so it is placed directly. A drawn formula goes
    // into a holder that the scroll area does not resize; resizeEvent sizes it instead.
    if (_formula->hasError()) {
        _formula->setParent(this);
    } else {
        _scroll = new QScrollArea(this);
        _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setWidgetResizable(false);
        _holder = new QWidget;
        _formula->setParent(_holder);
        _scroll->setWidget(_holder);
        styleReplyScrollArea(_scroll, _theme);
    }
    _formula->show();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool LatexWidget::hasError() const {
    return _formula->hasError();
}

QString LatexWidget::copyText() const {
    return _display ? QStringLiteral("$$\n%1\n$$").arg(_latex) : QStringLiteral("$%1$").arg(_latex);
}

int LatexWidget::heightForWidth(int width) const {
    if (_formula->hasError())
        return _formula->heightForWidth(width) + (_display ? 16 : 0);
    const QSize natural = _formula->sizeHint();
    int h = natural.height();
    // A formula wider than the given width scrolls, so the bar's height is added. A 500 x 40
    // display formula at width 300 needs 40 + bar + 32.
    if (natural.width() > width)
        h += _scroll->horizontalScrollBar()->sizeHint().height();
    return h + (_display ? 32 : 0);
}

QSize LatexWidget::sizeHint() const {
    // Display formulas ask for the current width, but at least 100.
    const int w = _display ? std::max(width(), 100) : _formula->sizeHint().width();
    return {w, heightForWidth(w)};
}

int LatexWidget::naturalWidth(int cap) const {
    // Display formulas take the whole cap.
    return _display ? cap : std::min(cap, _formula->sizeHint().width());
}

void LatexWidget::resizeEvent(QResizeEvent*) {
    const int top = _display ? (_formula->hasError() ? 8 : 16) : 0;
    if (_formula->hasError()) {
        _formula->setGeometry(0, top, width(), _formula->heightForWidth(width()));
        return;
    }
    const QSize natural = _formula->sizeHint();
    // The holder is at least as wide as the viewport so a narrow formula can be centred in it. A
    // wider formula makes the holder larger than the viewport, and it scrolls.
    const int holderWidth = std::max(natural.width(), width());
    _holder->resize(holderWidth, natural.height());
    // A numbered display equation takes the whole line: its numbers stand at the right edge.
    if (_display && _formula->formula().hasTags())
        _formula->setGeometry(0, 0, holderWidth, natural.height());
    else
        _formula->setGeometry(_display ? (holderWidth - natural.width()) / 2 : 0, 0, natural.width(),
                              natural.height());
    // The scroll area leaves out the 32 px of display margin that heightForWidth added.
    _scroll->setGeometry(0, top, width(), height() - (_display ? 32 : 0));
}

} // namespace quenda::markdown
