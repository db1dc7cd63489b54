#pragma once

// The small controls of the input panel's toolbar and the strip of pending images.

#include "models/message.h"

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace quenda {

// A rounded chip: a leading icon, a label cut to a maximum width, and an up-down chevron.
class ChipButton : public QWidget {
    Q_OBJECT
public:
    ChipButton(char16_t icon, int maxLabelWidth, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return _label; }
    void setIcon(char16_t icon, std::optional<QColor> color = std::nullopt);
    // The logo of a model id instead of the glyph (the robot in `fallback` when there is none).
    void setLogo(const QString& modelId, const QColor& fallback);
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    char16_t _icon;
    std::optional<QColor> _iconColor;
    std::optional<QString> _logo;
    QString _label;
    int _maxLabelWidth;
    bool _hovered = false;
};

// The 36 x 36 round send button; while a reply is generated it is a stop button on the error
// colour. The colour change animates over 200 ms.
class SendButton : public QWidget {
    Q_OBJECT
public:
    explicit SendButton(QWidget* parent = nullptr);
    void setStopMode(bool stop);
    bool isStopMode() const { return _stop; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool _stop = false;
    double _mix = 0; // 0: send colours, 1: stop colours
    QVariantAnimation _animation;
};

// Thumbnails (64 x 64) of the images waiting to be sent, each with a remove button.
class PendingImagesStrip : public QWidget {
    Q_OBJECT
public:
    explicit PendingImagesStrip(QWidget* parent = nullptr);
    void setImages(const QList<ImageAttachment>& images);
    int count() const { return static_cast<int>(_thumbs.size()); }
    QRect removeButtonRect(int index) const;

signals:
    void removeRequested(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QList<QPixmap> _thumbs;
    QList<QByteArray> _keys;
};

} // namespace quenda
