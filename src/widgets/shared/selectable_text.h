#pragma once

// Plain text that wraps to its width and can be selected with the pointer and copied
// (Ctrl+C or the context menu). The text is laid out once per text and width.

#include <QColor>
#include <QFont>
#include <QTextLayout>
#include <QWidget>

#include <memory>

namespace quenda {

class SelectableText : public QWidget {
    Q_OBJECT
public:
    explicit SelectableText(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return _text; }
    void setTextFont(const QFont& font);
    void setLineHeight(double factor); // multiple of the font's line spacing
    void setColor(std::optional<QColor> color);
    void setMonospace(bool monospace);

    QString selectedText() const;
    void selectAll();
    void clearSelection();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The width of the longest line when nothing wraps.
    int naturalWidth() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    // Layout of the text at `width`; cached.
    const QTextLayout& layoutAt(int width) const;
    int cursorAt(const QPointF& pos) const;

    QString _text;
    QFont _font;
    double _lineHeight = 1.5;
    std::optional<QColor> _color;
    mutable std::unique_ptr<QTextLayout> _layout;
    mutable int _layoutWidth = -1;
    mutable double _layoutHeight = 0;
    mutable int _naturalWidth = -1;
    int _anchor = -1;
    int _cursor = -1;
    bool _selecting = false;
};

} // namespace quenda
