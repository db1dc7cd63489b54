// A text selection that runs across several flows (and the block widgets between them), driven by
// the pointer of the widget that shows them.
#pragma once

#include "markdown/widgets/block_view.h"

#include <QPointF>

#include <vector>

namespace quenda::markdown {

class FlowSelection {
public:
    struct Point {
        int item = -1; // index into the selectables
        int pos = 0;
        bool operator==(const Point&) const = default;
    };

    void setItems(std::vector<Selectable> items);
    const std::vector<Selectable>& items() const { return _items; }
    // Blocks not built yet: where they are (in the flows' coordinates) and their text when copied.
    void setPending(std::function<QRectF(int)> rectOf, std::function<QString(int)> textOf);
    // Replaces `count` items from `at` with `items` (a pending block built), keeping the selection
    // on the same text.
    void replaceItems(size_t at, size_t count, const std::vector<Selectable>& items);

    // The selectable position nearest to `at` (the flows' rects are in the same coordinates).
    Point hitTest(QPointF at) const;
    void press(QPointF at);
    void extendTo(QPointF at);
    void selectWordAt(QPointF at);
    void selectAll();
    void clear();
    bool hasSelection() const;
    // The selected characters of `flow` as [from, to).
    std::pair<int, int> rangeOf(const TextFlow* flow) const;
    // The selection as text: flows joined with line feeds, widgets in between by their copy text.
    QString selectedText() const;
    // The flow under `at`, or null.
    TextFlow* flowAt(QPointF at) const;

private:
    std::pair<Point, Point> ordered() const;
    // Positions in an item: a flow's characters; a pending block has 0 (before) and 1 (after).
    int lengthOf(const Selectable& item) const;

    std::vector<Selectable> _items;
    std::function<QRectF(int)> _pendingRect;
    std::function<QString(int)> _pendingText;
    Point _anchor;
    Point _focus;
};

// A widget showing one text flow, selectable with the pointer and copied with the platform keys
// (code text, the source view of a diagram).
class FlowView : public QWidget {
    Q_OBJECT
public:
    explicit FlowView(QWidget* parent = nullptr);
    void setFlow(std::unique_ptr<TextFlow> flow, bool wrap);
    // The flow's text or formats changed in place: lays it out again, keeping the selection.
    void flowChanged();
    TextFlow* flow() const { return _flow.get(); }
    QString selectedText() const { return _selection.selectedText(); }
    void selectAll();

    bool hasHeightForWidth() const override { return _wrap; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    std::unique_ptr<TextFlow> _flow;
    FlowSelection _selection;
    bool _wrap = false;
};

// The selection colour of the Markdown views.
QColor selectionColor(const QWidget* widget);
// Shows the copy / select-all menu of a selectable view.
void showCopyMenu(QWidget* owner, QPoint globalPos, bool hasSelection, const std::function<void()>& copy,
                  const std::function<void()>& selectAll);

} // namespace quenda::markdown
