// The laid-out blocks of a Markdown view. Text blocks are painted by the view itself; code,
// tables, display formulas and diagrams are child widgets the view positions.
#pragma once

#include "markdown/markdown_theme.h"
#include "markdown/widgets/text_flow.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quenda::markdown {

// Base of the block widgets: what they put into a copied selection that spans them.
class MdBlockWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual QString copyText() const = 0;
    // The widest the block wants to be when nothing wraps (full width by default).
    virtual int naturalWidth(int cap) const { return cap; }
};

// One selectable thing in document order: a text flow, a block widget between flows, or a block
// not built yet (`pending`: its index in the view), which is selected whole or not at all.
struct Selectable {
    TextFlow* flow = nullptr;
    MdBlockWidget* widget = nullptr;
    int pending = -1;
    bool isPending() const { return pending >= 0; }
};

using SelectionOf = std::function<std::pair<int, int>(const TextFlow*)>;

class BlockView {
public:
    virtual ~BlockView() = default;
    // Lays the block out at `width` and returns its height (cached per width).
    virtual qreal layout(qreal width) = 0;
    // Puts the block (and its flows and widgets) at `origin` in the view's coordinates.
    virtual void place(QPointF origin) { _origin = origin; }
    virtual void paint(QPainter& painter, const SelectionOf& selection, const QColor& selColor) const = 0;
    virtual void collect(std::vector<Selectable>& out) = 0;
    virtual qreal naturalWidth(qreal cap) = 0;
    // Drops laid-out state (an image finished loading).
    virtual void invalidate() {}
    // Whether a widget inside wants another height than the one laid out (it folded, grew).
    virtual bool heightChanged() const { return false; }

    qreal spacingAfter = 0;
    int codeBlocks = 0; // code-block indexes used inside this block
    QPointF origin() const { return _origin; }
    qreal height() const { return _height; }

protected:
    QPointF _origin;
    qreal _height = 0;
    qreal _width = -1;
};
using BlockViewPtr = std::unique_ptr<BlockView>;

class FlowBlock : public BlockView {
public:
    explicit FlowBlock(std::unique_ptr<TextFlow> flow) : _flow(std::move(flow)) {}
    qreal layout(qreal width) override;
    void place(QPointF origin) override;
    void paint(QPainter& painter, const SelectionOf& selection, const QColor& selColor) const override;
    void collect(std::vector<Selectable>& out) override { out.push_back({_flow.get(), nullptr}); }
    qreal naturalWidth(qreal cap) override { return _flow->naturalWidth(cap); }
    void invalidate() override;
    TextFlow* flow() const { return _flow.get(); }

private:
    std::unique_ptr<TextFlow> _flow;
};

class DividerBlock : public BlockView {
public:
    explicit DividerBlock(QColor color) : _color(color) {}
    qreal layout(qreal width) override;
    void paint(QPainter& painter, const SelectionOf&, const QColor&) const override;
    void collect(std::vector<Selectable>&) override {}
    qreal naturalWidth(qreal) override { return 0; }

private:
    QColor _color;
};

class WidgetBlock : public BlockView {
public:
    explicit WidgetBlock(MdBlockWidget* widget) : _widget(widget) {}
    ~WidgetBlock() override;
    qreal layout(qreal width) override;
    void place(QPointF origin) override;
    void paint(QPainter&, const SelectionOf&, const QColor&) const override {}
    void collect(std::vector<Selectable>& out) override { out.push_back({nullptr, _widget.data()}); }
    qreal naturalWidth(qreal cap) override { return _widget ? _widget->naturalWidth(int(cap)) : 0; }
    void invalidate() override { _width = -1; }
    bool heightChanged() const override;
    MdBlockWidget* widget() const { return _widget.data(); }

private:
    QPointer<MdBlockWidget> _widget;
};

class QuoteBlock : public BlockView {
public:
    QuoteBlock(std::vector<BlockViewPtr> children, const MarkdownTheme& theme);
    qreal layout(qreal width) override;
    void place(QPointF origin) override;
    void paint(QPainter& painter, const SelectionOf& selection, const QColor& selColor) const override;
    void collect(std::vector<Selectable>& out) override;
    qreal naturalWidth(qreal cap) override;
    void invalidate() override;
    bool heightChanged() const override;

private:
    std::vector<BlockViewPtr> _children;
    std::vector<qreal> _offsets;
    QColor _background, _bar;
    QMarginsF _padding;
    qreal _radius;
};

class ListBlock : public BlockView {
public:
    struct Item {
        enum class Marker { bullet, number, checkbox } marker = Marker::bullet;
        QString number;
        bool checked = false;
        std::vector<BlockViewPtr> children;
        std::vector<qreal> offsets;
        std::vector<bool> nestedList; // 2 extra pixels above nested lists
        qreal markerWidth = 16;
        qreal top = 0;
        qreal height = 0;
    };
    ListBlock(std::vector<Item> items, const MarkdownTheme& theme);
    qreal layout(qreal width) override;
    void place(QPointF origin) override;
    void paint(QPainter& painter, const SelectionOf& selection, const QColor& selColor) const override;
    void collect(std::vector<Selectable>& out) override;
    qreal naturalWidth(qreal cap) override;
    void invalidate() override;
    bool heightChanged() const override;

private:
    static std::optional<qreal> firstBaseline(const Item& item);

    std::vector<Item> _items;
    QColor _bulletColor, _numberColor, _checkColor;
    QFont _numberFont;
    qreal _numberLineHeight;
    qreal _numberColumn = 0;
};

} // namespace quenda::markdown
