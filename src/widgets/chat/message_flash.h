#pragma once

// A short glow over one message, to show where an opened search result is: two soft pulses of
// the primary colour over about 1.4 seconds, then the overlay removes itself. It follows the
// message while the list settles and lets the pointer through.

#include <QElapsedTimer>
#include <QWidget>

#include <functional>

class QTimer;

namespace quenda {

class MessageFlash : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 1400;

    // `area` is the list's viewport; `rectOf` gives the message's rectangle in it (empty: gone).
    MessageFlash(QWidget* area, std::function<QRect()> rectOf);

    // The glow's strength now (0..1).
    double strength() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void follow();

    std::function<QRect()> _rectOf;
    QElapsedTimer _clock;
    QTimer* _timer;
};

} // namespace quenda
