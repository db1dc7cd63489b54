#pragma once

#include "widgets/theme/app_theme.h"

namespace quenda {

// Gives the toolkit's own controls (text boxes, scroll bars, tool tips) the theme's colours.
void applyAppPalette(const AppTheme& theme);

} // namespace quenda
