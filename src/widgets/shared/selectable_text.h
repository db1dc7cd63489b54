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
    // Selects from the character nearest to `from` to the one nearest to `to` (points in this
    // widget's coordinates; far above or below means the start or the end).
    void selectBetween(QPointF from, QPointF to);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The width of the longest line when nothing wraps, measured up to `cap` pixels (lines are not
    // measured further once one reaches it).
    int naturalWidth() const;
    void setNaturalWidthCap(int cap);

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
    // One paragraph (text between line feeds) with its layout at the last width asked. A streamed
    // text grows at its end, so only its last paragraph is laid out again.
    struct Paragraph {
        int start = 0; // offset in the whole text
        QString text;
        std::unique_ptr<QTextLayout> layout;
        int width = -1;
        double y = 0;
        double height = 0;
        double naturalWidth = -1;
        std::vector<std::pair<int, double>> heights; // height at other widths (a few)
    };

    // Height of a paragraph at `width`, from its layout or its cache.
    double paragraphHeight(Paragraph& p, int width) const;
    double lineHeightPx() const;

    // Lays every paragraph out at `width` (cached) and returns the total height.
    double layoutAt(int width) const;
    int cursorAt(const QPointF& pos) const;
    void invalidateLayouts();

    QString _text;
    QFont _font;
    double _lineHeight = 1.5;
    std::optional<QColor> _color;
    mutable std::vector<Paragraph> _paragraphs;
    mutable int _layoutWidth = -1;
    mutable double _layoutHeight = 0;
    mutable int _naturalWidth = -1;
    mutable std::vector<std::pair<int, double>> _heights; // total height by width
    int _naturalWidthCap = 100000;
    int _anchor = -1;
    int _cursor = -1;
    bool _selecting = false;
};

} // namespace quenda
