#pragma once

// The input panel's card: the strip of pending images, the message box and the toolbar (add
// image, model chip, mode chip, web search, context ring, send/stop). Files dragged over it are
// reported on drop; its border turns to the primary colour while a drag is over it.

#include <QStringList>
#include <QWidget>

namespace quenda {

class ChatInputBox;
class ChipButton;
class ContextCircularIndicator;
class EditBar;
class IconButton;
class PendingImagesStrip;
class SendButton;

class InputCard : public QWidget {
    Q_OBJECT
public:
    explicit InputCard(QWidget* parent = nullptr);

    ChatInputBox* box() const { return _box; }
    EditBar* editBar() const { return _editBar; } // shown while a sent question is edited
    PendingImagesStrip* strip() const { return _strip; }
    IconButton* addImageButton() const { return _addImage; }
    ChipButton* modelChip() const { return _modelChip; }
    ChipButton* modeChip() const { return _modeChip; }
    IconButton* webSearchButton() const { return _webSearch; }
    ContextCircularIndicator* ring() const { return _ring; }
    SendButton* sendButton() const { return _send; }
    bool isDragging() const { return _isDragging; }

signals:
    void filesDropped(const QStringList& paths);
    void draggingChanged(bool dragging);

protected:
    void paintEvent(QPaintEvent*) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDragging(bool dragging);

    ChatInputBox* _box;
    EditBar* _editBar;
    PendingImagesStrip* _strip;
    IconButton* _addImage;
    ChipButton* _modelChip;
    ChipButton* _modeChip;
    IconButton* _webSearch;
    ContextCircularIndicator* _ring;
    SendButton* _send;
    bool _isDragging = false;
};

} // namespace quenda
