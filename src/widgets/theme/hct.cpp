/*
 * Converts colours between ARGB and HCT: CAM16 hue and chroma paired with L* tone, under one fixed
 * set of viewing conditions. Cam16::fromArgb linearizes sRGB, maps it through XYZ to cone
 * responses, adapts and compresses them, and derives hue, J and chroma; Hct::fromArgb adds the L*.
 * Hct::solve goes the other way. It returns a grey for near-zero chroma or extreme tone. Otherwise
 * it first runs a Newton iteration on J, then falls back to a bisection along the sRGB gamut
 * boundary at the tone's luminance. vc() builds the shared viewing conditions once.
 */
#include "widgets/theme/hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quenda {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

constexpr double kPi = std::numbers::pi;

// Linear sRGB on a 0..100 scale to XYZ; the middle row is luminance and matches kYFromLinrgb.
constexpr Mat3 kXyzFromLinrgb = {
    {{0.41233895, 0.35762064, 0.18051042}, {0.2126, 0.7152, 0.0722}, {0.01932141, 0.11916382, 0.95034478}}};
// CAM16 cone responses from XYZ.
constexpr Mat3 kConeFromXyz = {
    {{0.401288, 0.650173, -0.051461}, {-0.250268, 1.204414, 0.045854}, {-0.002079, 0.048952, 0.953127}}};
constexpr Vec3 kYFromLinrgb = {0.2126, 0.7152, 0.0722};
// White point scaled so that Y is 100, matching the 0..100 linear scale.
constexpr Vec3 kWhitePointD65 = {95.047, 100.0, 108.883};

// Despite the argument order, this computes m·v: each row of m is dotted with v.
Vec3 multiply(const Vec3& v, const Mat3& m) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

Mat3 product(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

// Adjugate divided by the determinant.
Mat3 inverse(const Mat3& m) {
    const double a = m[0][0], b = m[0][1], c = m[0][2];
    const double d = m[1][0], e = m[1][1], f = m[1][2];
    const double g = m[2][0], h = m[2][1], i = m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {{{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
             {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
             {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}}};
}

double signum(double x) {
    return x < 0 ? -1.0 : (x == 0 ? 0.0 : 1.0);
}

// Wraps into 0..360, e.g. -30 gives fmod -30, then 330.
double sanitizeDegrees(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0)
        degrees += 360.0;
    return degrees;
}

// Adding 8π keeps moderately negative differences positive before fmod; e.g. -π/2 becomes 7.5π,
// then 1.5π.
double sanitizeRadians(double angle) {
    return std::fmod(angle + kPi * 8, kPi * 2);
}

// The CIE L* function: a cube root above e, a linear segment below it so the curve stays finite
// near black.
double labF(double t) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (kappa * t + 16) / 116;
}

double labInvF(double ft) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}

// 0..100 linear to 0..255 sRGB, unrounded.
double trueDelinearized(double component) {
    const double normalized = component / 100.0;
    const double v =
        normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return v * 255.0;
}

int delinearized(double component) {
    // The clamp catches linear values slightly past the ends, e.g. 100.01 maps a little above 255
    // and is stored as 255.
    const double v = std::floor(trueDelinearized(component) + 0.5); // rounds halves up
    return static_cast<int>(std::clamp(v, 0.0, 255.0));
}

// The default viewing conditions: D65 white, adapting luminance of a mid-grey background at
// 200 lux, average surround, no discounting of the illuminant.
struct ViewingConditions {
    // Named as in CAM16: n is background over white luminance, aw the white's achromatic response,
    // nbb and ncb induction factors, c and nc surround factors, fl the luminance adaptation factor
    // and z the lightness exponent base.
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
    Vec3 rgbD;
    Mat3 scaledDiscountFromLinrgb;
    Mat3 linrgbFromScaledDiscount;

    ViewingConditions() {
        // 200 lux over π, scaled by the luminance of L* 50 (about 18.4 of 100), gives roughly
        // 11.7.
        const double adaptingLuminance = 200.0 / kPi * color::yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0;
        const Vec3 w = multiply(kWhitePointD65, kConeFromXyz);
        // Average surround: f = 0.8 + 2/10 = 1.0, which selects the upper branch and gives c =
        // 0.69.
        const double f = 0.8 + surround / 10.0;
        c = f >= 0.9 ? std::lerp(0.59, 0.69, (f - 0.9) * 10.0) : std::lerp(0.525, 0.59, (f - 0.8) * 10.0);
        // Degree of adaptation, clamped to 0..1.
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        nc = f;
        // Per-channel gains that bring the white's cone responses to 100, blended with 1 by d.
        rgbD = {d * (100.0 / w[0]) + 1.0 - d, d * (100.0 / w[1]) + 1.0 - d, d * (100.0 / w[2]) + 1.0 - d};
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        // L* 50 over Y 100 gives n of about 0.184.
        n = color::yFromLstar(backgroundLstar) / kWhitePointD65[1];
        z = 1.48 + std::sqrt(n);
        nbb = 0.725 / std::pow(n, 0.2);
        ncb = nbb;
        Vec3 rgbA;
        // The white's compressed responses; aw combines them with the same weights that
        // Cam16::fromArgb uses for p2.
        for (int i = 0; i < 3; ++i) {
            const double factor = std::pow(fl * rgbD[i] * w[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * factor / (factor + 27.13);
        }
        aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
        flRoot = std::pow(fl, 0.25);

        // Linear RGB straight to the discounted, scaled cone responses that feed the
        // non-linear compression (and back).
        Mat3 discount{};
        for (int i = 0; i < 3; ++i)
            discount[i][i] = rgbD[i] * fl / 100.0;
        // Folds XYZ, the cone matrix, rgbD and fl/100 into one matrix, so hueOf and findResultByJ
        // skip the intermediate steps.
        scaledDiscountFromLinrgb = product(discount, product(kConeFromXyz, kXyzFromLinrgb));
        linrgbFromScaledDiscount = inverse(scaledDiscountFromLinrgb);
    }
};

const ViewingConditions& vc() {
    // Function-local static, built once on first use.
    static const ViewingConditions conditions;
    return conditions;
}

double chromaticAdaptation(double component) {
    // CAM16 post-adaptation compression, 400·x^0.42 / (x^0.42 + 27.13), with the sign kept for
    // negative responses.
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

double inverseChromaticAdaptation(double adapted) {
    const double adaptedAbs = std::abs(adapted);
    // A negative base is clamped to 0, so pow never sees a negative number.
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

Argb argbFromLinrgb(const Vec3& linrgb) {
    return color::argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

// ---- the solver: exact answer by Newton's method on J, else bisection on the gamut boundary

double hueOf(const Vec3& linrgb) {
    // Same opponent a and b as Cam16::fromArgb, but from the precombined matrix; the result is in
    // radians, -π..π.
    const Vec3 scaled = multiply(linrgb, vc().scaledDiscountFromLinrgb);
    const double rA = chromaticAdaptation(scaled[0]);
    const double gA = chromaticAdaptation(scaled[1]);
    const double bA = chromaticAdaptation(scaled[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

bool areInCyclicOrder(double a, double b, double c) {
    // True when b comes before c going around from a; e.g. a = 0.1, b = 1, c = 2 gives 0.9 < 1.9.
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

double intercept(double source, double mid, double target) {
    // The fraction of the way from source to target at which mid lies: 0 at source, 1 at target.
    return (mid - source) / (target - source);
}

Vec3 lerpPoint(const Vec3& source, double t, const Vec3& target) {
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, int axis) {
    // The point on the segment where the given axis equals `coordinate`.
    return lerpPoint(source, intercept(source[axis], coordinate, target[axis]), target);
}

bool isBounded(double x) {
    return 0.0 <= x && x <= 100.0;
}

// The n-th of the 12 edges of the RGB cube crossed by the plane of luminance y; {-1,-1,-1} when
// the edge does not meet it.
Vec3 nthVertex(double y, int n) {
    const double kR = kYFromLinrgb[0], kG = kYFromLinrgb[1], kB = kYFromLinrgb[2];
    // n 0..3 solve for r on edges with fixed g and b, 4..7 solve for g, 8..11 solve for b; e.g. n
    // = 6 gives coordA 100 and coordB 0, so b = 100, r = 0, and g is solved.
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    if (n < 4) {
        const double g = coordA, b = coordB;
        const double r = (y - g * kG - b * kB) / kR;
        return isBounded(r) ? Vec3{r, g, b} : Vec3{-1, -1, -1};
    }
    if (n < 8) {
        const double b = coordA, r = coordB;
        const double g = (y - r * kR - b * kB) / kG;
        return isBounded(g) ? Vec3{r, g, b} : Vec3{-1, -1, -1};
    }
    const double r = coordA, g = coordB;
    const double b = (y - r * kR - g * kG) / kB;
    return isBounded(b) ? Vec3{r, g, b} : Vec3{-1, -1, -1};
}

// Walks the plane's crossings with the cube's edges and narrows to the two whose hues enclose
// targetHue. The first crossing seeds both ends, and `uncut` lets the second replace one end
// unconditionally. After that, a crossing replaces an end only if its hue lies between them. With
// no crossing at all, both ends stay {-1,-1,-1}.
std::array<Vec3, 2> bisectToSegment(double y, double targetHue) {
    Vec3 left{-1, -1, -1};
    Vec3 right = left;
    double leftHue = 0, rightHue = 0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        if (mid[0] < 0)
            continue;
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = right = mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

Vec3 midpoint(const Vec3& a, const Vec3& b) {
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}

// Linear values halfway between consecutive 8-bit sRGB levels.
double criticalPlane(int index) {
    // E.g. index 0 gives 0.5/255, which lies below the threshold, so it is divided by 12.92 and
    // scaled to 0..100.
    const double srgb = (index + 0.5) / 255.0;
    const double linear = srgb <= 0.040449936 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
    return linear * 100.0;
}

// Refines the bracketing segment one axis at a time, cutting only at critical planes, where the
// rounded 8-bit value changes. floor or ceil is picked by direction so the plane range covers the
// segment. Eight halvings shrink a span of up to 255 planes to adjacent ones, since 2^8 = 256. The
// midpoint of the final segment is returned.
Vec3 bisectToLimit(double y, double targetHue) {
    std::array<Vec3, 2> segment = bisectToSegment(y, targetHue);
    Vec3 left = segment[0];
    double leftHue = hueOf(left);
    Vec3 right = segment[1];
    for (int axis = 0; axis < 3; ++axis) {
        // No plane is crossed along an axis that stays constant on the segment.
        if (left[axis] == right[axis])
            continue;
        int lPlane, rPlane;
        if (left[axis] < right[axis]) {
            lPlane = static_cast<int>(std::floor(trueDelinearized(left[axis]) - 0.5));
            rPlane = static_cast<int>(std::ceil(trueDelinearized(right[axis]) - 0.5));
        } else {
            lPlane = static_cast<int>(std::ceil(trueDelinearized(left[axis]) - 0.5));
            rPlane = static_cast<int>(std::floor(trueDelinearized(right[axis]) - 0.5));
        }
        for (int i = 0; i < 8; ++i) {
            if (std::abs(rPlane - lPlane) <= 1)
                break;
            const int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = setCoordinate(left, criticalPlane(mPlane), right, axis);
            const double midHue = hueOf(mid);
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return midpoint(left, right);
}

// 0 when there is no exact answer inside sRGB.
Argb findResultByJ(double hueRadians, double chroma, double y) {
    const ViewingConditions& v = vc();
    // Starting guess from luminance; e.g. y = 18.42 gives j ≈ 47.2.
    double j = std::sqrt(y) * 11.0;
    const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, v.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * v.nc * v.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100.0;
        // Zero chroma or zero J gives alpha 0, which avoids dividing by sqrt(0).
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = v.aw * std::pow(jNormalized, 1.0 / v.c / v.z);
        const double p2 = ac / v.nbb;
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 scaled = {inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                             inverseChromaticAdaptation(bA)};
        const Vec3 linrgb = multiply(scaled, v.linrgbFromScaledDiscount);
        // A negative channel means the colour lies outside sRGB, so there is no exact answer.
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0)
            return 0;
        const double fnj =
            kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
        if (fnj <= 0)
            return 0;
        // Accepted when within 0.002 of the target luminance or on the fifth round; channels may
        // exceed 100 by at most 0.01.
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01)
                return 0;
            return argbFromLinrgb(linrgb);
        }
        // Newton step taking luminance as roughly proportional to J²; e.g. j = 50, fnj = 20, y =
        // 18 gives 50 − 2·50/40 = 47.5.
        j = j - (fnj - y) * j / (2 * fnj);
    }
    return 0;
}

} // namespace

namespace color {

// 8-bit sRGB to linear on a 0..100 scale; 255 gives 100 and 0 gives 0.
double linearized(int component) {
    const double normalized = component / 255.0;
    const double v =
        normalized <= 0.040449936 ? normalized / 12.92 : std::pow((normalized + 0.055) / 1.055, 2.4);
    return v * 100.0;
}

double yFromLstar(double lstar) {
    // E.g. L* 50 gives (66/116)³·100 ≈ 18.42.
    return 100.0 * labInvF((lstar + 16.0) / 116.0);
}

double lstarFromY(double y) {
    return labF(y / 100.0) * 116.0 - 16.0;
}

double lstarFromArgb(Argb argb) {
    const Vec3 linrgb = {linearized((argb >> 16) & 0xff), linearized((argb >> 8) & 0xff),
                         linearized(argb & 0xff)};
    // Only the luminance row is needed for L*.
    const double y = multiply(linrgb, kXyzFromLinrgb)[1];
    return 116.0 * labF(y / 100.0) - 16.0;
}

Argb argbFromLstar(double lstar) {
    // A grey: all three channels are equal.
    const int component = delinearized(yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}

Argb argbFromRgb(int red, int green, int blue) {
    // Alpha is always opaque, and each channel is masked to 8 bits, so 256 wraps to 0. Every
    // result is therefore nonzero, which lets findResultByJ use 0 for no answer.
    return 0xff000000u | (static_cast<Argb>(red & 255) << 16) | (static_cast<Argb>(green & 255) << 8) |
           static_cast<Argb>(blue & 255);
}

} // namespace color

Cam16 Cam16::fromArgb(Argb argb) {
    const ViewingConditions& v = vc();
    const Vec3 linrgb = {color::linearized((argb >> 16) & 0xff), color::linearized((argb >> 8) & 0xff),
                         color::linearized(argb & 0xff)};
    const Vec3 cone = multiply(multiply(linrgb, kXyzFromLinrgb), kConeFromXyz);
    Vec3 adapted;
    for (int i = 0; i < 3; ++i) {
        // Same steps as the precombined matrix, applied separately: the rgbD gain, then fl/100
        // inside the compression.
        const double d = v.rgbD[i] * cone[i];
        const double af = std::pow(v.fl * std::abs(d) / 100.0, 0.42);
        adapted[i] = signum(d) * 400.0 * af / (af + 27.13);
    }
    const double rA = adapted[0], gA = adapted[1], bA = adapted[2];
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
    const double atanDegrees = std::atan2(b, a) * 180.0 / kPi;
    // atan2 gives -180..180 degrees, so negative hues are moved up by 360.
    const double hue = atanDegrees < 0      ? atanDegrees + 360.0
                       : atanDegrees >= 360 ? atanDegrees - 360.0
                                            : atanDegrees;
    const double ac = p2 * v.nbb;
    const double j = 100.0 * std::pow(ac / v.aw, v.c * v.z);
    const double huePrime = hue < 20.14 ? hue + 360 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * v.nc * v.ncb;
    const double t = p1 * std::sqrt(a * a + b * b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, v.n), 0.73);
    Cam16 cam;
    cam.hue = hue;
    // Chroma scales alpha by the square root of lightness J, normalized to 0..1.
    cam.chroma = alpha * std::sqrt(j / 100.0);
    cam.j = j;
    return cam;
}

Hct Hct::fromArgb(Argb argb) {
    const Cam16 cam = Cam16::fromArgb(argb);
    // Tone is L* from luminance, not CAM16 J.
    return {cam.hue, cam.chroma, color::lstarFromArgb(argb)};
}

Argb Hct::solve(double hue, double chroma, double tone) {
    // Near-zero chroma or a tone at either end has no usable hue, so a grey of that tone is
    // returned.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return color::argbFromLstar(tone);
    const double hueRadians = sanitizeDegrees(hue) / 180.0 * kPi;
    const double y = color::yFromLstar(tone);
    // A zero result means no exact answer, which triggers the boundary search for the closest
    // in-gamut colour of that hue.
    if (const Argb exact = findResultByJ(hueRadians, chroma, y))
        return exact;
    return argbFromLinrgb(bisectToLimit(y, hueRadians));
}

} // namespace quenda
