#pragma once

#include "widgets/shared/pressable.h"

#include <QColor>

#include <optional>

namespace quenda {

// A text button with an optional leading icon glyph: filled (the primary colour, or a colour of
// its own), tonal (a translucent tint of it), outlined or plain text. It can show a small spinner in
// place of its label while its action runs.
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
    void setBusy(bool busy);
    bool busy() const { return _busy; }
    QSize sizeHint() const override;

protected:
    // Height, room left and right of the content together, least width, gap after the icon.
    struct Metrics {
        int height = 40;
        int padding = 40;
        int minWidth = 0;
        int iconGap = 8;
    };
    AppButton(const QString& label, Style style, Metrics metrics, QWidget* parent);
    // The size changed with the label or the icon.
    virtual void contentChanged() { updateGeometry(); }

    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override; // Space or Enter presses the focused button
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }
    void timerEvent(QTimerEvent*) override;

private:
    QString _label;
    Style _style;
    Metrics _metrics;
    std::optional<char16_t> _icon;
    std::optional<QColor> _color;
    bool _busy = false;
    int _busyTimer = 0;
    int _busyAngle = 0;
};

} // namespace quenda
