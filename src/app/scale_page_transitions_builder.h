#pragma once

#include "widgets/navigation/navigator.h"

namespace quenda {

// The page transition of both themes. From the outside in: opacity 1.0 -> 0.9 over the secondary
// animation (ease-in), scale 1.0 -> 1.01 over the secondary animation (ease-in-out), opacity
// 0 -> 1 over the route's animation (ease-out), scale 0.9 -> 1.0 over the route's animation
// (ease-out cubic). It sets no duration; routes keep theirs.
class ScalePageTransitionsBuilder {
public:
    static PageTransform buildTransitions(double animation, double secondaryAnimation);
};

} // namespace quenda
