#include "widgets/shared/text_button.h"

namespace quenda {

TextButton::TextButton(const QString& text, Style style, QWidget* parent)
    : AppButton(text, style, Metrics{36, 32, 64, 6}, parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Reached with Tab; a click leaves the focus where the user was typing or selecting.
    setFocusPolicy(Qt::TabFocus);
    setFixedWidth(sizeHint().width());
}

void TextButton::contentChanged() {
    setFixedWidth(sizeHint().width());
}

} // namespace quenda
