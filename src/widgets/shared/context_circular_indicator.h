#pragma once

#include <QWidget>

namespace quenda {

// A 16 x 16 ring showing the share of the context window in use, coloured by how full it is,
// with a tooltip giving the share and the token counts.
class ContextCircularIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ContextCircularIndicator(QWidget* parent = nullptr);

    void setUsage(double ratio, int currentTokens, int maxTokens);
    double ratio() const { return _ratio; }

    // The ring's colour for an unclamped ratio and its opacity.
    static QColor ringColor(double ratio);
    static double ringOpacity(double ratio);
    // "上下文已使用 12% (1.5K / 128K)".
    static QString tooltipText(double ratio, int currentTokens, int maxTokens);
    // 999 -> "999", 1500 -> "1.5K", 128000 -> "128K", 2000000 -> "2M".
    static QString formatTokens(int tokens);

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;

private:
    double _ratio = 0;
    int _current = 0;
    int _max = 0;
};

} // namespace quenda
