#pragma once

#include "widgets/shared/pressable.h"

#include <QColor>

#include <optional>

namespace quenda {

// A text button with an optional leading icon glyph: filled (the primary colour, or a colour of
// its own), tonal (a translucent tint of it), outlined or plain text.
class AppButton : public Pressable {
    Q_OBJECT
public:
    enum class Style { filled, tonal, outlined, text };

    AppButton(const QString& label, Style style, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return _label; }
    void setIcon(std::optional<char16_t> icon);
    // The button's colour instead of the theme's primary (e.g. the error colour of "删除").
    void setColor(std::optional<QColor> color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override; // Space or Enter presses the focused button
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    QString _label;
    Style _style;
    std::optional<char16_t> _icon;
    std::optional<QColor> _color;
};

} // namespace quenda
