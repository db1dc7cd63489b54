#pragma once

// The Material 3 colour roles of a seed colour: the tonal-spot variant at standard contrast, with
// each role's tone adjusted until it keeps its contrast against its background, as the Material
// colour system defines it.

#include "widgets/theme/hct.h"

#include <QColor>
#include <QString>

#include <vector>

namespace quenda {

class MaterialScheme {
public:
    MaterialScheme() = default;
    static MaterialScheme fromSeed(QColor seed, bool dark);

    QColor primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor background, onBackground, surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor surfaceDim, surfaceBright, surfaceContainerLowest, surfaceContainerLow, surfaceContainer,
        surfaceContainerHigh, surfaceContainerHighest;
    QColor inverseSurface, inverseOnSurface, outline, outlineVariant, shadow, scrim, surfaceTint;
    bool dark = false;

    // Every role by its Material name ("primary", "on_primary", "surface_container_high", ...).
    struct Named {
        const char* name;
        QColor color;
    };
    std::vector<Named> roles() const;
};

} // namespace quenda
