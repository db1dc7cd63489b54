#pragma once

// The full-window image viewer: one page per attachment, zoom with the wheel, pan by dragging a
// zoomed image, swipe (drag) or arrows to change pages, double click or Escape to close.

#include "models/message.h"

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

namespace quenda {

class ImagePreviewDialog : public QWidget {
    Q_OBJECT
public:
    ImagePreviewDialog(const QList<ImageAttachment>& attachments, int initialIndex,
                       QWidget* parent = nullptr);

    int currentIndex() const { return _index; }
    int count() const { return static_cast<int>(_images.size()); }
    double zoom() const { return _zoom; }
    // "2 / 3"; empty with a single image.
    QString counterText() const;
    QString hintText() const;
    bool canGoPrevious() const { return _index > 0; }
    bool canGoNext() const { return _index + 1 < count(); }
    bool isBroken(int index) const { return _images.value(index).isNull(); }

    void goTo(int index, bool animate = true);
    // Closes the viewer (pops it from the navigator, or deletes it).
    void dismiss();

    // Image of an attachment from its bytes, else its file; null when neither gives one.
    static QPixmap loadAttachment(const ImageAttachment& attachment);

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QRectF imageRect(int index, double pagePosition) const;
    void layoutButtons();
    void updateButtons();

    QList<QPixmap> _images;
    int _index = 0;
    double _page = 0; // the page position, fractional while sliding
    double _zoom = 1.0;
    QPointF _pan;
    QVariantAnimation _slide;
    QWidget* _closeButton = nullptr;
    QWidget* _prevButton = nullptr;
    QWidget* _nextButton = nullptr;
    bool _dragging = false;
    QPointF _dragStart;
    QPointF _panStart;
    double _pageStart = 0;
    bool _dismissed = false;
};

// Opens the viewer over the current page, fading in over 300 ms.
void showAttachmentPreview(QWidget* context, const QList<ImageAttachment>& attachments, int initialIndex);

} // namespace quenda
