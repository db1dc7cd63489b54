#pragma once

// The chat panel: the message list (or the empty state of the mode) above the input card. It
// sends what the user writes to the chat controller, follows a streaming reply while the user
// stays near the newest end, builds only a window of the newest messages and widens it when the
// user scrolls towards the oldest, and offers images, models, modes and quick inputs.

#include "models/message.h"
#include "models/model_config.h"
#include "widgets/chat/quick_input_overlay.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedWidget;

namespace quenda {

class WebSearchManager;

class AgentEmptyState;
class AskEmptyState;
class ChatProvider;
class InputCard;
class MessageListView;
class SettingsProvider;

class ChatPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWindowSize = 30;
    static constexpr int kAtBottomTolerance = 80;
    static constexpr int kExpandTrigger = 200;
    static constexpr int kMaxPendingImages = 5;
    static constexpr qint64 kMaxImageBytes = 50 * 1024 * 1024;

    ChatPanel(SettingsProvider& settings, ChatProvider& chat, QWidget* parent = nullptr);
    ~ChatPanel() override;

    // --- state (read by tests)
    bool isAtBottom() const { return _isAtBottom; }
    int windowStart() const { return _windowStart; }
    bool isDragging() const;
    QString lastConversationId() const { return _lastConversationId; }
    MessageListView* messageList() const { return _list; }
    InputCard* inputCard() const { return _card; }
    QuickInputOverlay* quickInputOverlay() const { return _quickInputEntry; }
    QWidget* emptyState() const;

    // --- actions
    void send();
    void onAddImageTapped();
    // Adds dropped files: images by extension, all or none when the limit would be passed.
    void addDroppedFiles(const QStringList& paths);
    void showModelMenu();
    void showModeMenu();
    // Puts the question `id` into the box in an edit state: sending replaces it and drops what
    // follows it. The box's draft is put aside and comes back when the edit ends.
    void beginEdit(const QString& id);
    void cancelEdit();
    bool isEditing() const { return !_editingId.isEmpty(); }
    QString editingId() const { return _editingId; }
    // Answers the last question again (the same checks of the model as a send).
    void regenerateLastReply();
    // Applies the controller's state now (otherwise coalesced to one pass per event-loop turn).
    void flush();
    // Scrolls the open conversation to one of its messages (widening the shown window when the
    // message is older than it) and makes the message glow briefly. False when it has no such
    // message.
    bool revealMessage(const QString& messageId);

    // The platform's pickers; tests replace them.
    void setImagePicker(std::function<QString()> picker) { _imagePicker = std::move(picker); }

    // The web search controller behind the globe switch of the input box (none: switch disabled).
    void setWebSearchManager(WebSearchManager* manager);
    // The globe switch: turning search on first checks that the active service is configured.
    void onWebSearchToggleTapped();

    // "image/jpeg" for jpg and jpeg, else "image/<ext>"; "" when the extension is not an image's.
    static QString mimeTypeForImageFile(const QString& path);
    static ImageAttachment readImageFile(const QString& path, const QString& mimeType);

signals:
    // No model can be chosen: the model screen should open.
    void manageModelsRequested();

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void scheduleRefresh();
    void onControllerChanged();
    void onScrolled();
    void rebuild();
    void refreshToolbar();
    void refreshBubbleActions(const QList<ChatMessagePtr>& shown);
    // The model of the current mode can be used (and the Agent workspace exists); else a toast says why.
    bool readyToSend();
    void sendEdited(const QString& text);
    void endEdit();
    void refreshWebSearchButton();
    void onTextChanged();
    void removeQuickInputOverlay();
    void jumpToNewestAfterFrame();
    std::optional<ModelConfig> currentModel() const;

    SettingsProvider& _settings;
    ChatProvider& _chat;
    QStackedWidget* _stack = nullptr;
    AskEmptyState* _askEmpty = nullptr;
    AgentEmptyState* _agentEmpty = nullptr;
    MessageListView* _list = nullptr;
    InputCard* _card = nullptr;
    QPointer<QuickInputOverlay> _quickInputEntry;
    QPointer<WebSearchManager> _webSearch;

    bool _isAtBottom = true;
    int _windowStart = 0;
    bool _isExpandingWindow = false;
    QString _lastConversationId;
    int _lastMessageCount = 0;
    bool _refreshPending = false;
    bool _jumpPending = false;
    bool _wasProcessing = false;
    bool _shownOnce = false;
    QString _editingId;
    QString _draftBeforeEdit;
    std::function<QString()> _imagePicker;
};

} // namespace quenda
