#pragma once

#include "widgets/shared/pressable.h"

#include <QColor>

#include <optional>

namespace quenda {

// A small button showing one icon glyph, with a hover tint and an optional round background.
// Colours follow the theme unless set.
class IconButton : public Pressable {
    Q_OBJECT
public:
    IconButton(char16_t icon, int iconSize, QWidget* parent = nullptr);

    void setIcon(char16_t icon);
    char16_t icon() const { return _icon; }
    void setColors(std::optional<QColor> iconColor, std::optional<QColor> hoverColor = std::nullopt);
    void setRound(bool round, std::optional<QColor> background = std::nullopt);
    void setOpacity(double opacity);
    void setRadius(double radius) {
        _radius = radius;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    char16_t _icon;
    int _iconSize;
    std::optional<QColor> _iconColor;
    std::optional<QColor> _hoverColor;
    std::optional<QColor> _background;
    bool _round = false;
    double _radius = 8;
    double _opacity = 1.0;
};

} // namespace quenda
