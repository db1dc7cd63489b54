#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace quenda {

// Shown in Ask mode while the conversation has no messages.
class AskEmptyState : public QWidget {
    Q_OBJECT
public:
    explicit AskEmptyState(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// Shown in Agent mode while the conversation has no messages; a folder dropped on it becomes the
// workspace (a dropped file: the folder that holds it).
class AgentEmptyState : public QWidget {
    Q_OBJECT
public:
    explicit AgentEmptyState(QWidget* parent = nullptr);

    void setHasWorkspace(bool has);
    bool isDragging() const { return _isDragging; }
    // The folder a dropped path stands for: the path itself when it is an existing folder, else
    // its parent folder.
    static QString workspaceForDroppedPath(const QString& path);

signals:
    void workspaceDropped(const QString& folder);

protected:
    void paintEvent(QPaintEvent*) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDragging(bool dragging);

    bool _isDragging = false;
    bool _hasWorkspace = false;
    double _dragMix = 0;
    QVariantAnimation _animation;
};

} // namespace quenda
