#pragma once

// Short notices: one at a time, process-wide, at the bottom centre of the window, 50 pixels above
// its bottom edge. A notice hides after 2 seconds or on a click; a newer notice replaces it (and
// the older notice's timer leaves the newer one alone).

#include <QString>

class QWidget;

namespace quenda {

class Toast {
public:
    static constexpr int kDurationMs = 2000;

    // Does nothing when `context` is null or not shown.
    static void show(QWidget* context, const QString& message);
    static void hide();
    // The notice on screen, or "" (for tests).
    static QString currentMessage();
    static QWidget* currentWidget();
};

} // namespace quenda
