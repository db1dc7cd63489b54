/*
 * Builds the page transition from the route's animation and the secondary animation.
 */
#include "app/scale_page_transitions_builder.h"

#include "widgets/style/curves.h"

namespace quenda {

PageTransform ScalePageTransitionsBuilder::buildTransitions(double animation, double secondaryAnimation) {
    using namespace curves;
    const double secondaryOpacity = tween(1.0, 0.9, easeIn(), secondaryAnimation);
    const double secondaryScale = tween(1.0, 1.01, easeInOut(), secondaryAnimation);
    const double opacity = tween(0.0, 1.0, easeOut(), animation);
    const double scale = tween(0.9, 1.0, easeOutCubic(), animation);
    // The two layers are multiplied: at animation 1 and secondary 1, opacity is 1 × 0.9 = 0.9 and
    // scale is 1 × 1.01 = 1.01; at animation 0, opacity is 0 and scale is 0.9.
    return PageTransform{secondaryOpacity * opacity, secondaryScale * scale};
}

} // namespace quenda
