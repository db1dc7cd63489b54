#include "markdown/warm_up.h"

#include "formula/render/katex_fonts.h"
#include "formula/render/math_formula.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace quenda::markdown {

namespace {

bool warm = false;
bool scheduled = false;

// Waits for the first paint of the window it watches, then schedules the warm-up and goes.
class FirstFrameWatch : public QObject {
public:
    explicit FirstFrameWatch(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            warmUpSoon();
            deleteLater();
        }
        return false;
    }
};

} // namespace

void warmUpReplyRendering() {
    if (warm)
        return;
    warm = true;
    formula::KatexFonts::instance();
    // A formula laid out and drawn once: its fonts' glyphs are shaped and cached.
    const formula::MathFormula sample =
        formula::MathFormula::build(QStringLiteral("\\frac{a_1}{b} = \\sum_{k=1}^{n} x^2"));
    QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    sample.paint(painter, QPointF(0, 0));
}

void warmUpSoon() {
    if (warm || scheduled)
        return;
    scheduled = true;
    QTimer::singleShot(0, [] { warmUpReplyRendering(); });
}

void warmUpAfterFirstFrame(QWidget* window) {
    if (!window || warm || scheduled)
        return;
    new FirstFrameWatch(window);
}

bool replyRenderingWarm() {
    return warm;
}

} // namespace quenda::markdown
