#pragma once

// Colour science behind the Material colour scheme: the CAM16 appearance model under the default
// viewing conditions, L* (CIE lightness) and the HCT colour space (CAM16 hue and chroma with L* as
// tone). `Hct::solve` finds the sRGB colour of a hue, chroma and tone, reducing the chroma only as
// far as the sRGB gamut demands.

#include <cstdint>

namespace quenda {

using Argb = std::uint32_t;

namespace color {

double linearized(int component); // 0..255 sRGB to 0..100 linear
double yFromLstar(double lstar);  // 0..100 relative luminance
double lstarFromY(double y);      // inverse of yFromLstar
double lstarFromArgb(Argb argb);  // tone of a colour
Argb argbFromLstar(double lstar); // the grey of that tone
Argb argbFromRgb(int red, int green, int blue);

} // namespace color

struct Cam16 {
    double hue = 0;
    double chroma = 0;
    double j = 0;

    static Cam16 fromArgb(Argb argb);
};

struct Hct {
    double hue = 0;
    double chroma = 0;
    double tone = 0;

    static Hct fromArgb(Argb argb);
    // The colour closest to the given hue (degrees), chroma and tone (0..100) inside sRGB.
    static Argb solve(double hue, double chroma, double tone);
};

} // namespace quenda
