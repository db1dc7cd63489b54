#pragma once

class QWidget;

namespace quenda {

// Gives a line or text field the application's look (rounded outline, primary colour on focus)
// in the current theme.
void styleTextField(QWidget* field);
// Gives a radio button the application's look: a round mark in the outline colour, filled with
// the primary colour when chosen, and text in the current theme.
void styleRadioButton(QWidget* button);
// A small label above a field or a section: size 12, weight 600, letter spacing 0.5.
void styleSectionLabel(QWidget* label);

} // namespace quenda
