/*
 * Builds a Material colour scheme from a seed colour. fromSeed derives six tonal palettes from the
 * seed's HCT hue, and a Resolver gives each role a tone from the specs() table, then turns that
 * tone into a colour from the role's palette. A role's tone starts at its light or dark value.
 * When the role names a background and a contrast curve, foregroundTone moves it until it reaches
 * the curve's ratio against the background's own resolved tone. Paired roles (each accent and its
 * container) are then pushed a fixed number of tones apart and kept out of the 50..60 band.
 * Resolver memoises every tone, so a background is resolved once, before the roles that sit on it.
 */
#include "widgets/theme/material_scheme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

namespace quenda {

namespace {

// A fixed hue and chroma. tone(t) asks Hct::solve for that tone, so the chroma actually produced
// may be lower where sRGB cannot hold it.
struct TonalPalette {
    double hue = 0;
    double chroma = 0;
    Argb tone(double t) const { return Hct::solve(hue, chroma, t); }
};

// Minimum contrast ratios at low, normal, medium and high contrast.
struct ContrastCurve {
    double low, normal, medium, high;
    // Maps a contrast level to a minimum ratio, piecewise linear through -1 (low), 0 (normal), 0.5
    // (medium) and 1 (high), and clamped beyond both ends. For the text curve {4.5, 7, 11, 21},
    // level 0.25 gives lerp(7, 11, 0.5) = 9, and level 0 gives normal, 7.
    double get(double level) const {
        if (level <= -1.0)
            return low;
        if (level < 0.0)
            return std::lerp(low, normal, level + 1.0);
        if (level < 0.5)
            return std::lerp(normal, medium, level / 0.5);
        if (level < 1.0)
            return std::lerp(medium, high, (level - 0.5) / 0.5);
        return high;
    }
};

namespace contrast {

// Contrast ratio of two relative luminances on the 0..100 scale, in the WCAG form (Y + 5) / (Y +
// 5) with the lighter luminance on top. It is always at least 1 whatever the argument order;
// luminances 100 and 0 give 105 / 5 = 21.
double ratioOfYs(double y1, double y2) {
    const double lighter = std::max(y1, y2);
    const double darker = lighter == y2 ? y1 : y2;
    return (lighter + 5.0) / (darker + 5.0);
}

// Tones outside 0..100 are clamped first, so the 0 and 100 fallbacks of the unsafe helpers still
// yield a defined ratio.
double ratioOfTones(double a, double b) {
    return ratioOfYs(color::yFromLstar(std::clamp(a, 0.0, 100.0)),
                     color::yFromLstar(std::clamp(b, 0.0, 100.0)));
}

// Solves ratio = (lightY + 5) / (darkY + 5) for the luminance above `tone`, then converts it back
// to a tone. Returns -1 in three cases: the input tone is outside 0..100, the measured ratio falls
// short by more than 0.04, or the result leaves 0..100 (a near-white tone asked for a large
// ratio).
double lighter(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double darkY = color::yFromLstar(tone);
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    if (real < ratio && std::abs(real - ratio) > 0.04)
        return -1.0;
    // The 0.4 nudge pushes the result a little past the exact solution, away from `tone`, so the
    // ratio lands slightly above the target rather than on it.
    const double value = color::lstarFromY(lightY) + 0.4;
    return value < 0 || value > 100 ? -1.0 : value;
}

// Mirror of lighter: darkY = (lightY + 5) / ratio - 5, minus the same 0.4 margin, with the same -1
// failures. darkY goes negative exactly when even black cannot reach `ratio` against `tone`.
double darker(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double lightY = color::yFromLstar(tone);
    const double darkY = (lightY + 5.0) / ratio - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    if (real < ratio && std::abs(real - ratio) > 0.04)
        return -1.0;
    const double value = color::lstarFromY(darkY) - 0.4;
    return value < 0 || value > 100 ? -1.0 : value;
}

// Never fails: where lighter() has no answer it falls back to white (100), the highest luminance
// any lighter tone can reach.
double lighterUnsafe(double tone, double ratio) {
    const double v = lighter(tone, ratio);
    return v < 0.0 ? 100.0 : v;
}

// Likewise falls back to black (0) when darker() has no answer.
double darkerUnsafe(double tone, double ratio) {
    const double v = darker(tone, ratio);
    return v < 0.0 ? 0.0 : v;
}

} // namespace contrast

// Rounds the tone to the nearest integer before comparing, so 59.4 counts as dark (prefers light
// text) and 59.5 does not.
bool tonePrefersLightForeground(double tone) {
    return std::floor(tone + 0.5) < 60.0;
}

// The tone nearest to `bgTone` that reaches `ratio` against it, on the side the background prefers.
double foregroundTone(double bgTone, double ratio) {
    // Both candidates are measured because the unsafe fallbacks may land short of the ratio. When
    // the preferred side cannot reach it, the measured ratios decide.
    const double lighterTone = contrast::lighterUnsafe(bgTone, ratio);
    const double darkerTone = contrast::darkerUnsafe(bgTone, ratio);
    const double lighterRatio = contrast::ratioOfTones(lighterTone, bgTone);
    const double darkerRatio = contrast::ratioOfTones(darkerTone, bgTone);
    // A dark background (rounded tone below 60) takes the lighter candidate if it reaches the
    // ratio or does at least as well as the darker one. When both fall short and differ by under
    // 0.1, it still takes the lighter one rather than flip sides. Light backgrounds mirror this
    // without the near-tie rule.
    if (tonePrefersLightForeground(bgTone)) {
        const bool negligible =
            std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible ? lighterTone : darkerTone;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darkerTone : lighterTone;
}

// The order must match the palettes array built in fromSeed, because Resolver::argb indexes that
// array with static_cast<int>(palette).
enum class Pal { primary, secondary, tertiary, neutral, neutralVariant, error };

// Indexes the specs() table. RoleCount stays last so that it sizes the table.
enum Id {
    Background,
    OnBackground,
    Surface,
    SurfaceDim,
    SurfaceBright,
    SurfaceContainerLowest,
    SurfaceContainerLow,
    SurfaceContainer,
    SurfaceContainerHigh,
    SurfaceContainerHighest,
    OnSurface,
    SurfaceVariant,
    OnSurfaceVariant,
    InverseSurface,
    InverseOnSurface,
    Outline,
    OutlineVariant,
    Shadow,
    Scrim,
    SurfaceTint,
    Primary,
    OnPrimary,
    PrimaryContainer,
    OnPrimaryContainer,
    InversePrimary,
    Secondary,
    OnSecondary,
    SecondaryContainer,
    OnSecondaryContainer,
    Tertiary,
    OnTertiary,
    TertiaryContainer,
    OnTertiaryContainer,
    Error,
    OnError,
    ErrorContainer,
    OnErrorContainer,
    RoleCount
};

// A pair of roles that must keep `delta` tones apart; the nearer one sits closer to the surface.
struct ToneDeltaPair {
    // The nearer role. computeTone keeps it as the anchor and moves roleB outward from it, moving
    // roleA only when clamping leaves the gap short.
    Id roleA;
    Id roleB;
    // Minimum gap in tone between the two roles, measured in the mode's expansion direction.
    double delta;
};

// One row of the role table: the palette, fixed tones for each mode and, optionally, the
// background and contrast curve that may move the tone and the partner it must stay apart from.
struct RoleSpec {
    const char* name = "";
    Pal palette = Pal::neutral;
    double lightTone = 0;
    double darkTone = 0;
    // Read only on the unpaired path in computeTone, where it keeps the tone out of the 50..60
    // band.
    bool isBackground = false;
    int background = -1; // an Id, or -1; HighestSurface picks dim or bright by brightness
    std::optional<ContrastCurve> curve;
    std::optional<ToneDeltaPair> pair;
};

// Sentinel for RoleSpec::background, far outside the Id range so it cannot collide with a real
// role. backgroundOf replaces it with SurfaceDim or SurfaceBright.
constexpr int HighestSurface = 1000;

// Positional builder so each table row fits on a line. Omitted trailing arguments leave a role
// with no background, curve or pair, so its tone stays at the fixed light or dark value.
RoleSpec role(const char* name, Pal palette, double lightTone, double darkTone, bool isBackground = false,
              int background = -1, std::optional<ContrastCurve> curve = std::nullopt,
              std::optional<ToneDeltaPair> pair = std::nullopt) {
    RoleSpec r;
    r.name = name;
    r.palette = palette;
    r.lightTone = lightTone;
    r.darkTone = darkTone;
    r.isBackground = isBackground;
    r.background = background;
    r.curve = curve;
    r.pair = pair;
    return r;
}

// Built once on the first call, as a function-local static, and shared read-only by every
// Resolver. The curves `text`, `accent`, `container` and `onContainer` are shared between rows. At
// contrast level 0 their normal entries (7, 4.5, 1 and 4.5) are the ratios actually enforced.
const std::array<RoleSpec, RoleCount>& specs() {
    static const std::array<RoleSpec, RoleCount> table = [] {
        std::array<RoleSpec, RoleCount> t;
        const ContrastCurve text{4.5, 7, 11, 21};
        const ContrastCurve accent{3, 4.5, 7, 7};
        const ContrastCurve container{1, 1, 3, 4.5};
        const ContrastCurve onContainer{3, 4.5, 7, 11};
        t[Background] = role("background", Pal::neutral, 98, 6, true);
        t[OnBackground] =
            role("on_background", Pal::neutral, 10, 90, false, Background, ContrastCurve{3, 3, 4.5, 7});
        t[Surface] = role("surface", Pal::neutral, 98, 6, true);
        t[SurfaceDim] = role("surface_dim", Pal::neutral, 87, 6, true);
        t[SurfaceBright] = role("surface_bright", Pal::neutral, 98, 24, true);
        t[SurfaceContainerLowest] = role("surface_container_lowest", Pal::neutral, 100, 4, true);
        t[SurfaceContainerLow] = role("surface_container_low", Pal::neutral, 96, 10, true);
        t[SurfaceContainer] = role("surface_container", Pal::neutral, 94, 12, true);
        t[SurfaceContainerHigh] = role("surface_container_high", Pal::neutral, 92, 17, true);
        t[SurfaceContainerHighest] = role("surface_container_highest", Pal::neutral, 90, 22, true);
        t[OnSurface] = role("on_surface", Pal::neutral, 10, 90, false, HighestSurface, text);
        t[SurfaceVariant] = role("surface_variant", Pal::neutralVariant, 90, 30, true);
        t[OnSurfaceVariant] =
            role("on_surface_variant", Pal::neutralVariant, 30, 80, false, HighestSurface, onContainer);
        t[InverseSurface] = role("inverse_surface", Pal::neutral, 20, 90, true);
        t[InverseOnSurface] = role("inverse_on_surface", Pal::neutral, 95, 20, false, InverseSurface, text);
        t[Outline] = role("outline", Pal::neutralVariant, 50, 60, false, HighestSurface,
                          ContrastCurve{1.5, 3, 4.5, 7});
        t[OutlineVariant] =
            role("outline_variant", Pal::neutralVariant, 80, 30, false, HighestSurface, container);
        // Shadow and scrim have no background or curve, so both resolve to tone 0 in either mode.
        t[Shadow] = role("shadow", Pal::neutral, 0, 0);
        t[Scrim] = role("scrim", Pal::neutral, 0, 0);
        t[SurfaceTint] = role("surface_tint", Pal::primary, 40, 80, true);
        // Each accent group pairs main and container, with the container nearer and the two kept
        // 10 tones apart, and puts both on the highest surface. Each "on" role sits on its own
        // partner, so on_primary resolves only after primary.
        auto accentGroup = [&](Id main, Id onMain, Id box, Id onBox, const char* n1, const char* n2,
                               const char* n3, const char* n4, Pal pal) {
            const ToneDeltaPair pair{box, main, 10};
            t[main] = role(n1, pal, 40, 80, true, HighestSurface, accent, pair);
            t[onMain] = role(n2, pal, 100, 20, false, main, text);
            t[box] = role(n3, pal, 90, 30, true, HighestSurface, container, pair);
            t[onBox] = role(n4, pal, 30, 90, false, box, onContainer);
        };
        accentGroup(Primary, OnPrimary, PrimaryContainer, OnPrimaryContainer, "primary", "on_primary",
                    "primary_container", "on_primary_container", Pal::primary);
        accentGroup(Secondary, OnSecondary, SecondaryContainer, OnSecondaryContainer, "secondary",
                    "on_secondary", "secondary_container", "on_secondary_container", Pal::secondary);
        accentGroup(Tertiary, OnTertiary, TertiaryContainer, OnTertiaryContainer, "tertiary", "on_tertiary",
                    "tertiary_container", "on_tertiary_container", Pal::tertiary);
        accentGroup(Error, OnError, ErrorContainer, OnErrorContainer, "error", "on_error", "error_container",
                    "on_error_container", Pal::error);
        // Sits on InverseSurface, so its contrast is checked against the inverse surface's tone
        // (20 light, 90 dark), not a regular surface.
        t[InversePrimary] = role("inverse_primary", Pal::primary, 80, 40, false, InverseSurface, accent);
        return t;
    }();
    return table;
}

// Resolves role tones for one palette set and one mode. tone() memoises each result and resolves
// the role's background first. That recursion ends only because background links reach roles with
// no background (SurfaceDim, SurfaceBright, InverseSurface), so a cycle in specs() would recurse
// without end.
class Resolver {
public:
    Resolver(const std::array<TonalPalette, 6>& palettes, bool dark) : _palettes(palettes), _dark(dark) {}

    // A role's colour is its resolved tone looked up in the palette its spec names.
    Argb argb(Id id) {
        const RoleSpec& spec = specs()[id];
        return _palettes[static_cast<int>(spec.palette)].tone(tone(id));
    }

    // Only the requested id is stored. A paired role's computeTone works out both members, and the
    // partner's tone is computed again when it is asked for.
    double tone(Id id) {
        if (const auto it = _tones.find(id); it != _tones.end())
            return it->second;
        const double t = computeTone(id);
        _tones[id] = t;
        return t;
    }

private:
    // Fixed at 0, so every curve yields its normal ratio.
    static constexpr double kContrastLevel = 0.0;

    double initialTone(Id id) const { return _dark ? specs()[id].darkTone : specs()[id].lightTone; }

    // HighestSurface becomes SurfaceBright in dark mode and SurfaceDim in light mode. Their tones
    // (24 and 87) are the surface tones closest to a lighter or darker foreground respectively, so
    // a ratio met there also holds against every other surface role.
    int backgroundOf(Id id) const {
        const int bg = specs()[id].background;
        if (bg == HighestSurface)
            return _dark ? SurfaceBright : SurfaceDim;
        return bg;
    }

    double computeTone(Id id) {
        const RoleSpec& spec = specs()[id];
        if (spec.pair) {
            const Id nearer = spec.pair->roleA; // polarity "nearer": role A is the nearer one
            const Id farther = spec.pair->roleB;
            const double delta = spec.pair->delta;
            // Dark mode moves the farther role lighter (+1), light mode darker (-1). Light
            // primary_container 90 and primary 40 give (40 - 90) * -1 = 50, well over the delta of
            // 10.
            const double expansionDir = _dark ? 1.0 : -1.0;
            double nTone = initialTone(nearer);
            double fTone = initialTone(farther);
            // Both members carry HighestSurface in the table, so the requested id's background
            // serves for both.
            const int bg = backgroundOf(id);
            // Contrast is corrected only when both members have a curve. Otherwise the pair goes
            // straight to the spacing rule.
            if (bg >= 0 && specs()[nearer].curve && specs()[farther].curve) {
                const double bgTone = tone(static_cast<Id>(bg));
                const double nContrast = specs()[nearer].curve->get(kContrastLevel);
                const double fContrast = specs()[farther].curve->get(kContrastLevel);
                if (contrast::ratioOfTones(bgTone, nTone) < nContrast)
                    nTone = foregroundTone(bgTone, nContrast);
                if (contrast::ratioOfTones(bgTone, fTone) < fContrast)
                    fTone = foregroundTone(bgTone, fContrast);
            }
            // Restores the gap by moving the farther tone; if clamping to 0..100 still leaves it
            // short, the nearer tone gives way. Dark example: nearer 95 puts farther at 105,
            // clamped to 100, a gap of only 5, so nearer becomes 90.
            if ((fTone - nTone) * expansionDir < delta) {
                fTone = std::clamp(nTone + delta * expansionDir, 0.0, 100.0);
                if ((fTone - nTone) * expansionDir < delta)
                    nTone = std::clamp(fTone - delta * expansionDir, 0.0, 100.0);
            }
            // Keeps the pair out of the 50..60 band. A nearer tone there jumps to 60 (dark) or 49
            // (light), and the farther tone is pushed on to keep the gap: dark nearer 55 becomes
            // 60 and farther becomes at least 70.
            if (50 <= nTone && nTone < 60) {
                if (expansionDir > 0) {
                    nTone = 60;
                    fTone = std::max(fTone, nTone + delta * expansionDir);
                } else {
                    nTone = 49;
                    fTone = std::min(fTone, nTone + delta * expansionDir);
                }
            } else if (50 <= fTone && fTone < 60) {
                fTone = expansionDir > 0 ? 60 : 49; // the pairs here need not stay together
            }
            return id == nearer ? nTone : fTone;
        }

        // Unpaired roles keep the fixed tone unless they have both a background and a curve and
        // the ratio falls short.
        double answer = initialTone(id);
        const int bg = backgroundOf(id);
        if (bg < 0 || !spec.curve)
            return answer;
        const double bgTone = tone(static_cast<Id>(bg));
        const double desired = spec.curve->get(kContrastLevel);
        if (contrast::ratioOfTones(bgTone, answer) < desired)
            answer = foregroundTone(bgTone, desired);
        // A background role landing in 50..60 moves to 49 if that still reaches the ratio against
        // its background, otherwise to 60.
        if (spec.isBackground && 50 <= answer && answer < 60)
            answer = contrast::ratioOfTones(49, bgTone) >= desired ? 49 : 60;
        return answer;
    }

    std::array<TonalPalette, 6> _palettes;
    bool _dark;
    // Memo of resolved tones keyed by Id. It lives as long as the Resolver, which is one fromSeed
    // call.
    std::map<int, double> _tones;
};

// QColor::fromRgb(QRgb) ignores the alpha byte, so every role colour comes out opaque.
QColor qcolor(Argb argb) {
    return QColor::fromRgb(argb);
}

} // namespace

// Only the seed's hue is used; its chroma and tone are ignored. The palettes use fixed chromas,
// tertiary rotates the hue by 60 degrees, and error has its own fixed hue 25 and chroma 84.
MaterialScheme MaterialScheme::fromSeed(QColor seed, bool dark) {
    const Hct source = Hct::fromArgb(seed.rgb());
    // Wraps a hue into [0, 360): 330 + 60 = 390 becomes 30, and a negative fmod result has 360
    // added.
    auto sanitize = [](double d) {
        d = std::fmod(d, 360.0);
        return d < 0 ? d + 360.0 : d;
    };
    // The entry order must follow Pal.
    const std::array<TonalPalette, 6> palettes = {
        TonalPalette{source.hue, 36.0},                  // primary
        TonalPalette{source.hue, 16.0},                  // secondary
        TonalPalette{sanitize(source.hue + 60.0), 24.0}, // tertiary
        TonalPalette{source.hue, 6.0},                   // neutral
        TonalPalette{source.hue, 8.0},                   // neutral variant
        TonalPalette{25.0, 84.0},                        // error
    };
    // A fresh Resolver per call, so no cached tone carries over between seeds or modes.
    Resolver r(palettes, dark);
    MaterialScheme s;
    s.dark = dark;
    // Each lookup resolves and caches the role's tone on demand, so the assignment order below
    // does not change any result.
    auto c = [&](Id id) { return qcolor(r.argb(id)); };
    s.primary = c(Primary);
    s.onPrimary = c(OnPrimary);
    s.primaryContainer = c(PrimaryContainer);
    s.onPrimaryContainer = c(OnPrimaryContainer);
    s.inversePrimary = c(InversePrimary);
    s.secondary = c(Secondary);
    s.onSecondary = c(OnSecondary);
    s.secondaryContainer = c(SecondaryContainer);
    s.onSecondaryContainer = c(OnSecondaryContainer);
    s.tertiary = c(Tertiary);
    s.onTertiary = c(OnTertiary);
    s.tertiaryContainer = c(TertiaryContainer);
    s.onTertiaryContainer = c(OnTertiaryContainer);
    s.error = c(Error);
    s.onError = c(OnError);
    s.errorContainer = c(ErrorContainer);
    s.onErrorContainer = c(OnErrorContainer);
    s.background = c(Background);
    s.onBackground = c(OnBackground);
    s.surface = c(Surface);
    s.onSurface = c(OnSurface);
    s.surfaceVariant = c(SurfaceVariant);
    s.onSurfaceVariant = c(OnSurfaceVariant);
    s.surfaceDim = c(SurfaceDim);
    s.surfaceBright = c(SurfaceBright);
    s.surfaceContainerLowest = c(SurfaceContainerLowest);
    s.surfaceContainerLow = c(SurfaceContainerLow);
    s.surfaceContainer = c(SurfaceContainer);
    s.surfaceContainerHigh = c(SurfaceContainerHigh);
    s.surfaceContainerHighest = c(SurfaceContainerHighest);
    s.inverseSurface = c(InverseSurface);
    s.inverseOnSurface = c(InverseOnSurface);
    s.outline = c(Outline);
    s.outlineVariant = c(OutlineVariant);
    s.shadow = c(Shadow);
    s.scrim = c(Scrim);
    s.surfaceTint = c(SurfaceTint);
    return s;
}

// These names repeat those in specs() but are listed separately, so a new role needs an entry here
// as well as a field and a table row.
std::vector<MaterialScheme::Named> MaterialScheme::roles() const {
    return {{"primary", primary},
            {"on_primary", onPrimary},
            {"primary_container", primaryContainer},
            {"on_primary_container", onPrimaryContainer},
            {"inverse_primary", inversePrimary},
            {"secondary", secondary},
            {"on_secondary", onSecondary},
            {"secondary_container", secondaryContainer},
            {"on_secondary_container", onSecondaryContainer},
            {"tertiary", tertiary},
            {"on_tertiary", onTertiary},
            {"tertiary_container", tertiaryContainer},
            {"on_tertiary_container", onTertiaryContainer},
            {"error", error},
            {"on_error", onError},
            {"error_container", errorContainer},
            {"on_error_container", onErrorContainer},
            {"background", background},
            {"on_background", onBackground},
            {"surface", surface},
            {"on_surface", onSurface},
            {"surface_variant", surfaceVariant},
            {"on_surface_variant", onSurfaceVariant},
            {"surface_dim", surfaceDim},
            {"surface_bright", surfaceBright},
            {"surface_container_lowest", surfaceContainerLowest},
            {"surface_container_low", surfaceContainerLow},
            {"surface_container", surfaceContainer},
            {"surface_container_high", surfaceContainerHigh},
            {"surface_container_highest", surfaceContainerHighest},
            {"inverse_surface", inverseSurface},
            {"inverse_on_surface", inverseOnSurface},
            {"outline", outline},
            {"outline_variant", outlineVariant},
            {"shadow", shadow},
            {"scrim", scrim},
            {"surface_tint", surfaceTint}};
}

} // namespace quenda
