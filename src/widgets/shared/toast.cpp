/*
 * Puts one notice widget on the target's top-level window, remembered in a function-static
 * QPointer so a new notice or hide() can close the previous one. Each ToastWidget deletes itself
 * on close, after its own timer or a click, which nulls the pointer. It filters its window's
 * resize events to stay centred near the bottom edge.
 */
#include "widgets/shared/toast.h"

#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

namespace quenda {

namespace {

class ToastWidget : public QWidget {
public:
    // Margin on every side of the rounded box, left free for the painted shadow.
    static constexpr int kShadow = 8;

    ToastWidget(QWidget* window, const QString& message) : QWidget(window), _message(message) {
        setAttribute(Qt::WA_DeleteOnClose);
        // The filter only watches resizes and returns false, so the window still receives every
        // event.
        window->installEventFilter(this);
        place();
        // The timer is owned by this widget, so a notice closed early and deleted never fires it
        // and cannot close a newer one.
        QTimer::singleShot(Toast::kDurationMs, this, [this] { close(); });
    }

    QString message() const { return _message; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        return false;
    }

    void mousePressEvent(QMouseEvent*) override { close(); }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
        // Four rings, at i = 8, 6, 4 and 2, each faint and shifted 2 px down; their overlap
        // darkens toward the box.
        for (int i = kShadow; i > 0; i -= 2) { // a soft shadow
            QPainterPath shadow;
            shadow.addRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), 10 + i, 10 + i);
            p.fillPath(shadow, QColor(0, 0, 0, 6));
        }
        const bool dark = currentTheme().dark;
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        p.fillPath(path, dark ? AppTheme::alpha(Qt::white, 0.70) : AppTheme::alpha(Qt::black, 0.54));
        p.setFont(font());
        p.setPen(dark ? Qt::black : Qt::white);
        p.drawText(box.adjusted(24, 12, -24, -12), Qt::AlignCenter | Qt::TextWordWrap, _message);
    }

private:
    QFont font() const { return AppFonts::text(14, QFont::Medium); }

    void place() {
        QWidget* window = parentWidget();
        const QFontMetrics fm(font());
        // The box is at most 300 px wide, with 24 px of padding on each side. For example, an 80
        // px message gives a text width of 82 and a box of 130; a long one wraps at 252 px.
        const int textMax = 300 - 48;
        const QRect one = fm.boundingRect(_message);
        int textWidth = std::min(one.width() + 2, textMax);
        const QRect wrapped =
            fm.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap | Qt::AlignCenter, _message);
        const int boxWidth = std::clamp(textWidth + 48, 100, 300);
        const int boxHeight = wrapped.height() + 24;
        const int w = boxWidth + 2 * kShadow;
        const int h = boxHeight + 2 * kShadow;
        // The box's bottom edge sits 50 px above the window's bottom; the kShadow term removes the
        // shadow margin below the box.
        setGeometry((window->width() - w) / 2, window->height() - 50 - boxHeight - kShadow, w, h);
        raise();
    }

    QString _message;
};

QPointer<ToastWidget>& current() {
    static QPointer<ToastWidget> widget;
    return widget;
}

} // namespace

void Toast::show(QWidget* context, const QString& message) {
    if (!context || !context->isVisible())
        return;
    QWidget* window = context->window();
    if (!window)
        return;
    // Closes any notice still on screen so at most one is tracked.
    hide();
    auto* toast = new ToastWidget(window, message);
    current() = toast;
    toast->show();
    toast->raise();
}

void Toast::hide() {
    if (current()) {
        current()->close();
        current() = nullptr;
    }
}

QString Toast::currentMessage() {
    return current() && current()->isVisible() ? current()->message() : QString();
}

QWidget* Toast::currentWidget() {
    return current();
}

} // namespace quenda
