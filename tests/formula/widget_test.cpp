/*
 * Tests that MathFormulaWidget, built from a LaTeX source, a text style, a scale and an error-view
 * callback, sizes itself to the laid-out formula times its scale. It also checks that it shrinks
 * its paint scale when offered less width but never grows past it, and that heightForWidth follows
 * that scale. When parsing fails, the callback gets the exception text and may return a view that
 * the widget adopts and takes its size from. An empty source counts as an empty view rather than
 * an error.
 */
#include "formula/widget/math_formula_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

using namespace quenda::formula;

namespace {

// Every test uses this 18-point style, so sizes compare across widgets.
MathTextStyle displayStyle() {
    MathTextStyle style;
    style.fontSize = 18;
    return style;
}

TEST(MathFormulaWidget, SizesItselfToTheFormulaAtItsScale) {
    MathFormulaWidget small(QStringLiteral("x^{y^{z^2}}+1"), displayStyle(), 1.0, nullptr);
    // Same source at scale 1.21, so its width should be the small one's times 1.21, within 2
    // pixels of rounding.
    MathFormulaWidget large(QStringLiteral("x^{y^{z^2}}+1"), displayStyle(), 1.21, nullptr);
    EXPECT_FALSE(small.hasError());
    EXPECT_NEAR(large.sizeHint().width(), small.sizeHint().width() * 1.21, 2);
    // The size covers raised scripts as well as the layout box.
    const QRectF bounds = large.formula().bounds();
    // The hint rounds each bounds side up, so a width of 40.2 gives 41.
    EXPECT_EQ(large.sizeHint(), QSize(qCeil(bounds.width()), qCeil(bounds.height())));
    // A negative top shows the bounds reach above the layout box's origin.
    EXPECT_LT(bounds.top(), 0);
}

TEST(MathFormulaWidget, ShrinksToTheOfferedWidthButNeverGrows) {
    MathFormulaWidget widget(QStringLiteral("a+b+c+d+e+f+g+h+i+j+k"), displayStyle(), 1.21, nullptr);
    const QSize natural = widget.sizeHint();
    // At half the natural width the paint scale drops to about 0.5, and the height for that width
    // halves with it.
    widget.resize(natural.width() / 2, natural.height());
    EXPECT_NEAR(widget.paintScale(), 0.5, 0.02);
    EXPECT_NEAR(widget.heightForWidth(natural.width() / 2), natural.height() / 2.0, 1.5);
    // Twice the natural width leaves the scale at 1.0 and the height unchanged.
    widget.resize(natural.width() * 2, natural.height());
    EXPECT_DOUBLE_EQ(widget.paintScale(), 1.0);
    EXPECT_EQ(widget.heightForWidth(natural.width() * 2), natural.height());

    // Painting the shrunk formula keeps every ink pixel inside the widget, aligned left.
    widget.resize(natural.width() / 2, natural.height());
    // The image starts white, so any pixel darker than gray 128 after rendering is ink.
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    widget.render(&image);
    int right = -1;
    int left = image.width();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                right = qMax(right, x);
                left = qMin(left, x);
            }
    // Ink past three quarters of the width shows the shrunk formula still fills the widget; ink
    // within 4 pixels of the left edge shows it is aligned left.
    EXPECT_GT(right, image.width() * 3 / 4);
    EXPECT_LT(left, 4);
}

TEST(MathFormulaWidget, ShowsTheCallersViewWhenTheFormulaCannotBeParsed) {
    QString received;
    // The source "\frac" is 5 characters long, so the parser reports end of input at position 5.
    MathFormulaWidget widget(QStringLiteral("\\frac"), displayStyle(), 1.21, [&](const QString& message) {
        received = message;
        return new QLabel(QStringLiteral("LaTeX 公式"));
    });
    EXPECT_TRUE(widget.hasError());
    EXPECT_EQ(received,
              QStringLiteral("ParseException: Expected \"{\" after \\frac, got TokenType.eof at position 5"));
    ASSERT_TRUE(widget.errorView());
    EXPECT_EQ(widget.errorView()->parent(), &widget);
    // The widget takes its size hint from the adopted error view.
    EXPECT_EQ(widget.sizeHint(), widget.errorView()->sizeHint());

    QString numberError;
    // A second decimal point raises a FormatException, not a ParseException; the callback returns
    // nullptr, so no view exists and the size is 0 by 0.
    MathFormulaWidget number(QStringLiteral("3.14.15"), displayStyle(), 1.21, [&](const QString& message) {
        numberError = message;
        return nullptr;
    });
    EXPECT_TRUE(number.hasError());
    EXPECT_TRUE(numberError.startsWith(QStringLiteral("FormatException:")));
    EXPECT_EQ(number.sizeHint(), QSize(0, 0));
}

TEST(MathFormulaWidget, EmptyFormulaIsAnEmptyView) {
    bool called = false;
    // An empty source is no error, so the callback is never called.
    MathFormulaWidget widget(QString(), displayStyle(), 1.21, [&](const QString&) {
        called = true;
        return nullptr;
    });
    EXPECT_FALSE(called);
    EXPECT_EQ(widget.sizeHint(), QSize(0, 0));
}

TEST(MathFormulaWidget, TakesItsHeightForWidthInALayout) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* formula = new MathFormulaWidget(QStringLiteral("\\sum_{i=1}^{n} i^2 = \\frac{n(n+1)(2n+1)}{6}"),
                                          displayStyle(), 1.21, nullptr);
    layout->addWidget(formula);
    const int natural = formula->sizeHint().width();
    // The layout offers the widget half its natural width at a generous height.
    window.resize(natural / 2, 400);
    window.show();
    // Showing the window and processing events lets the layout apply its geometry before the
    // checks.
    QApplication::processEvents();
    EXPECT_LE(formula->width(), natural / 2);
    // The bound of 0.6 leaves room above the ideal 0.5.
    EXPECT_LT(formula->paintScale(), 0.6);
}

} // namespace
