#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace quenda {

// A 16 x 16 ring showing the share of the context window in use, coloured by how full it is,
// with a tooltip giving the share and the token counts.
class ContextCircularIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ContextCircularIndicator(QWidget* parent = nullptr);
    ~ContextCircularIndicator() override;

    void setUsage(double ratio, int currentTokens, int maxTokens);
    double ratio() const { return _ratio; }

    // The ring's colour for an unclamped ratio and its opacity.
    static QColor ringColor(double ratio);
    static double ringOpacity(double ratio);
    // "上下文已使用 12% (1.5K / 128K)".
    static QString tooltipText(double ratio, int currentTokens, int maxTokens);
    // 999 -> "999", 1500 -> "1.5K", 128000 -> "128K", 2000000 -> "2M".
    static QString formatTokens(int tokens);
    // Where a tooltip of `tip` size goes for a ring at `ring` in a window of `window` size: centred
    // above the ring, moved sideways to stay inside the window (below the ring when there is no
    // room above).
    static QRect tooltipRect(QSize tip, const QRect& ring, QSize window);
    // The tooltip while it shows (a label in the ring's window), else null.
    QLabel* tooltip() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;

private:
    void showTooltip();
    void hideTooltip();

    QPointer<QLabel> _tip;
    double _ratio = 0;
    int _current = 0;
    int _max = 0;
};

} // namespace quenda
