#pragma once

// The size of the conversation's text (messages, replies and their thinking) as a factor of the
// normal size, changed in steps with Ctrl+ and Ctrl- and reset with Ctrl+0. Views that show
// conversation text read it when they build their fonts and rebuild them when it changes.

#include <QObject>

namespace quenda {

class TextScale : public QObject {
    Q_OBJECT
public:
    static constexpr double kDefault = 1.0;

    static TextScale& instance();
    double scale() const { return _scale; }
    // Sets the factor (brought to the nearest step within range); changed() when it differs.
    void setScale(double scale);

    // The steps, smallest first; the factor one step up or down from `scale` (staying at the ends).
    static const QList<double>& steps();
    static double stepped(double scale, int direction);
    // The nearest step (also for values read from a file, which may be anything).
    static double nearestStep(double scale);
    // A pixel size of normal text at the current factor.
    static int px(double normalSize);
    static qreal pxF(double normalSize) { return normalSize * instance().scale(); }

signals:
    void changed();

private:
    double _scale = kDefault;
};

} // namespace quenda
