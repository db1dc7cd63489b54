/*
 * Keeps one text scale for the whole program. Any requested value is snapped to a fixed list of
 * steps, and changed is emitted only when the snapped step differs. px turns a normal size into
 * scaled pixels.
 */
#include "widgets/message/text_scale.h"

#include <QList>

#include <cmath>

namespace quenda {

TextScale& TextScale::instance() {
    static TextScale scale;
    return scale;
}

const QList<double>& TextScale::steps() {
    static const QList<double> list{0.8, 0.9, 1.0, 1.1, 1.25, 1.4, 1.6};
    return list;
}

double TextScale::nearestStep(double scale) {
    if (!std::isfinite(scale))
        return kDefault;
    double best = kDefault;
    // Strictly nearer steps replace the current best; for example 1.3 is 0.05 from 1.25 and 0.1
    // from 1.4, so it snaps to 1.25.
    for (double step : steps())
        if (std::abs(step - scale) < std::abs(best - scale))
            best = step;
    return best;
}

double TextScale::stepped(double scale, int direction) {
    const QList<double>& list = steps();
    const qsizetype at = list.indexOf(nearestStep(scale));
    // Clamped at both ends, so stepping up from 1.6 stays at 1.6, and a direction of 0 returns the
    // nearest step itself.
    const qsizetype next = std::clamp<qsizetype>(at + (direction > 0   ? 1
                                                       : direction < 0 ? -1
                                                                       : 0),
                                                 0, list.size() - 1);
    return list[next];
}

void TextScale::setScale(double scale) {
    const double value = nearestStep(scale);
    if (value == _scale)
        return;
    _scale = value;
    emit changed();
}

int TextScale::px(double normalSize) {
    // The size is rounded to the nearest pixel: 13 at scale 1.1 gives 14.3, which becomes 14.
    return static_cast<int>(std::lround(normalSize * instance().scale()));
}

} // namespace quenda
