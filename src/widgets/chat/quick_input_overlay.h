#pragma once

// The list of quick inputs shown above the input box while its text starts with "/": a
// full-window layer (a click on it removes the overlay) and a frosted card whose bottom-left
// corner sits 4 pixels above the box's top-left corner. The list scrolls (wheel, or Up and Down
// in the input box, which move the selection and keep it in view; Enter takes the row picked with
// them, and otherwise sends what is typed).

#include "models/quick_input.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace quenda {

// The quick inputs whose name or content contains the text after "/" (case-insensitive), in
// their stored order; all of them for "/" alone.
QList<QuickInput> matchQuickInputs(const QList<QuickInput>& inputs, const QString& text);

class QuickInputOverlay : public QWidget {
    Q_OBJECT
public:
    QuickInputOverlay(QWidget* window, QWidget* anchor, const QList<QuickInput>& matches);

    const QList<QuickInput>& matches() const { return _matches; }
    QRect cardRect() const { return _card; }
    // Rows in overlay coordinates: one per match (as scrolled now; null when scrolled out of the
    // list), then the manage entry (when there are matches).
    QRect rowRect(int index) const;
    // The part of the card that shows the rows.
    QRect listRect() const;
    // How far the list is scrolled, in pixels, and the most it can be.
    int scrollOffset() const { return _scroll; }
    int maxScroll() const;
    void setScrollOffset(int offset);
    // The row chosen with the arrow keys (or the pointer); -1 for none.
    int selectedIndex() const { return _hovered; }
    void setSelectedIndex(int index);
    QRect manageRect() const;
    bool manageEnabled() const { return _manageEnabled; }
    void setManageEnabled(bool enabled) { _manageEnabled = enabled; }

signals:
    void chosen(const QuickInput& input);
    void manageRequested();
    void dismissed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QPointer<QWidget> _anchor;
    QList<QuickInput> _matches;
    QRect _card;
    int _hovered = -1;
    int _scroll = 0;
    bool _keySelected = false; // _hovered was picked with the arrow keys
    bool _manageEnabled = false;
    QPixmap _backdrop;
};

} // namespace quenda
