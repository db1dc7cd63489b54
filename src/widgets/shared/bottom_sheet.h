#pragma once

// A modal bottom sheet: the sheet slides up from the bottom edge of the page area over a dimming
// barrier; a click on the barrier or closing the sheet takes both away.

class QWidget;

namespace quenda {

// Shows `sheet` (owned from then on) at the bottom of the navigator that holds `context`, as tall
// as its size hint allows and at most 90 % of the area. False when `context` is in no navigator.
bool showBottomSheet(QWidget* context, QWidget* sheet);

} // namespace quenda
