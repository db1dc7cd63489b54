#pragma once

#include "widgets/shared/pressable.h"

#include <QVariantAnimation>

namespace quenda {

// An on/off switch (a rounded track with a sliding thumb) drawn at a scale of its own; a click
// flips it and emits toggled(). The thumb slides over 150 ms.
class ToggleSwitch : public Pressable {
    Q_OBJECT
public:
    explicit ToggleSwitch(double scale = 1.0, QWidget* parent = nullptr);

    bool isChecked() const { return _checked; }
    // Sets the state without emitting toggled().
    void setChecked(bool checked, bool animate = true);
    // Drawn at this opacity (the enabled look is kept; see also isEnabled()).
    void setOpacity(double opacity);

signals:
    void toggled(bool checked);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double _scale;
    bool _checked = false;
    double _position = 0; // 0: off, 1: on
    double _opacity = 1.0;
    QVariantAnimation _animation;
};

} // namespace quenda
