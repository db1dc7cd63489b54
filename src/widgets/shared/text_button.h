#pragma once

#include "widgets/shared/app_button.h"

namespace quenda {

// The compact button of dialogs and panels: 36 px high and exactly as wide as its label, plain
// text by default. Painted as any AppButton.
class TextButton : public AppButton {
    Q_OBJECT
public:
    TextButton(const QString& text, Style style = Style::text, QWidget* parent = nullptr);

    QString text() const { return label(); }
    void setText(const QString& text) { setLabel(text); }

protected:
    void contentChanged() override;
};

} // namespace quenda
