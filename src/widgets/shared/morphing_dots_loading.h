#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace quenda {

// Three grey dots in a 26 x 6 box that pulse in turn over a 1400 ms cycle while shown.
class MorphingDotsLoading : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCycleMs = 1400;
    explicit MorphingDotsLoading(QWidget* parent = nullptr, double dotSize = 5, double spacing = 4,
                                 double peakScale = 1.2);

    struct Dot {
        double opacity;
        double scale;
    };
    // Dot i (0..2) at cycle position t (0..1).
    static Dot dotAt(int i, double t, double peakScale = 1.2);
    bool isRunning() const { return _timer.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    double _dotSize;
    double _spacing;
    double _peakScale;
    QTimer _timer;
    QElapsedTimer _clock;
};

} // namespace quenda
