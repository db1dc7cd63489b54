#pragma once

#include "widgets/shared/pressable.h"

#include <QColor>

#include <optional>

namespace quenda {

// A button with a text label (and an optional leading icon): filled with a colour (the primary one
// unless set), or plain text that takes a faint tint under the pointer.
class TextButton : public Pressable {
    Q_OBJECT
public:
    enum class Style { filled, text, outlined };

    TextButton(const QString& text, Style style = Style::text, QWidget* parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString& text);
    void setIcon(std::optional<char16_t> icon);
    // The fill of a filled button, the label of the others; the theme's primary colour when unset.
    void setColor(std::optional<QColor> color);
    void setBusy(bool busy); // a small spinner in place of the label

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void timerEvent(QTimerEvent*) override;

private:
    QString _text;
    Style _style;
    std::optional<char16_t> _icon;
    std::optional<QColor> _color;
    bool _busy = false;
    int _busyTimer = 0;
    int _busyAngle = 0;
};

} // namespace quenda
