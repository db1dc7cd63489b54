/*
 * The chat page: a stack showing the ask or agent empty state or the message list, above the input
 * card, kept in step with the chat and settings controllers. Their change signals are coalesced
 * into one onControllerChanged per event-loop turn, which tells a switch of conversation from
 * growth of the current one and rebuilds the list from a window of the newest messages; scrolling
 * near the oldest shown message widens that window. Sending, editing an earlier question and
 * regenerating the last reply start controller tasks and then flush so the page updates at once.
 * Text starting with "/" opens a quick-input overlay, which is closed again on every text change,
 * resize, send and destruction.
 */
#include "widgets/chat/chat_panel.h"

#include "controllers/chat_provider.h"
#include "controllers/settings_provider.h"
#include "markdown/widgets/render_cache.h"
#include "widgets/chat/chat_input_box.h"
#include "widgets/chat/edit_bar.h"
#include "widgets/chat/empty_states.h"
#include "widgets/chat/input_card.h"
#include "widgets/chat/message_list_view.h"
#include "widgets/chat/quick_input_overlay.h"
#include "widgets/chat/toolbar_widgets.h"
#include "widgets/dialogs/dialog_card.h"
#include "widgets/message/message_bubble.h"
#include "widgets/settings/quick_input_manager_dialog.h"
#include "widgets/shared/context_circular_indicator.h"
#include "widgets/shared/icon_button.h"
#include "widgets/shared/toast.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace quenda {

ChatPanel::ChatPanel(SettingsProvider& settings, ChatProvider& chat, QWidget* parent)
    : QWidget(parent), _settings(settings), _chat(chat) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _stack = new QStackedWidget(this);
    _askEmpty = new AskEmptyState(_stack);
    _agentEmpty = new AgentEmptyState(_stack);
    // The list is the stack's third page; emptyState() tells it apart from the two empty states.
    _list = new MessageListView(_stack);
    _stack->addWidget(_askEmpty);
    _stack->addWidget(_agentEmpty);
    _stack->addWidget(_list);
    _card = new InputCard(this);
    column->addWidget(_stack, 1);
    column->addWidget(_card);

    // Both controllers only schedule a refresh, so a burst of signals costs one rebuild.
    connect(&_chat, &ChatProvider::changed, this, &ChatPanel::scheduleRefresh);
    connect(&_settings, &SettingsProvider::changed, this, &ChatPanel::scheduleRefresh);
    connect(_list, &MessageListView::scrolled, this, &ChatPanel::onScrolled);
    // A message scrolled into view gets its bubble then: give it its actions too.
    connect(_list, &MessageListView::bubbleBuilt, this, [this] {
        const QList<ChatMessagePtr> messages = _chat.messages();
        // The same tail slice rebuild shows; the clamp keeps mid valid when the window start lies
        // past the message count.
        refreshBubbleActions(messages.mid(std::clamp(_windowStart, 0, static_cast<int>(messages.size()))));
    });
    // Enter does nothing while a reply streams; stopping is left to the send button and Esc.
    connect(_card->box(), &ChatInputBox::sendRequested, this, [this] {
        if (!_chat.isProcessing())
            send();
    });
    connect(_card->box(), &QPlainTextEdit::textChanged, this, &ChatPanel::onTextChanged);
    connect(_card, &InputCard::filesDropped, this, &ChatPanel::addDroppedFiles);
    connect(_card, &InputCard::draggingChanged, this, [this] { refreshToolbar(); });
    connect(_card->addImageButton(), &IconButton::clicked, this, &ChatPanel::onAddImageTapped);
    connect(_card->modelChip(), &ChipButton::clicked, this, &ChatPanel::showModelMenu);
    connect(_card->modeChip(), &ChipButton::clicked, this, &ChatPanel::showModeMenu);
    connect(_card->webSearchButton(), &IconButton::clicked, this, &ChatPanel::onWebSearchToggleTapped);
    // The send button doubles as the stop button, matching setStopMode in refreshToolbar.
    connect(_card->sendButton(), &SendButton::clicked, this, [this] {
        if (_chat.isProcessing())
            _chat.stopGeneration();
        else
            send();
    });
    connect(_card->editBar(), &EditBar::cancelRequested, this, &ChatPanel::cancelEdit);
    connect(_card->strip(), &PendingImagesStrip::removeRequested, this,
            [this](int index) { _chat.removePendingImage(index); });
    connect(_agentEmpty, &AgentEmptyState::workspaceDropped, this, [this](const QString& folder) {
        try {
            // setWorkspacePath may throw; its message is shown as a toast instead of escaping the
            // slot.
            _settings.setWorkspacePath(folder);
        } catch (const std::exception& e) {
            Toast::show(this, QString::fromUtf8(e.what()));
        }
    });

    // First meeting with the controller.
    const ConversationPtr conversation = _chat.currentConversation();
    _lastConversationId = conversation ? conversation->id : QString();
    _lastMessageCount = static_cast<int>(_chat.messages().size());
    // Only the newest kWindowSize messages are shown at first; example: 130 messages with a window
    // of 50 would start at 80, and fewer messages than the window start at 0.
    _windowStart = std::max(0, _lastMessageCount - kWindowSize);
    _isExpandingWindow = false;
    _isAtBottom = true;
    // Scheduled before rebuild but run on a later turn of the event loop, once the list has been
    // filled and laid out.
    jumpToNewestAfterFrame();
    rebuild();
}

ChatPanel::~ChatPanel() {
    // The overlay's parent is the window, not the panel, so it would outlive the panel unless
    // removed here.
    removeQuickInputOverlay();
}

bool ChatPanel::isDragging() const {
    return _card->isDragging();
}

QWidget* ChatPanel::emptyState() const {
    QWidget* shown = _stack->currentWidget();
    // Null when messages are shown, otherwise whichever empty state is on top.
    return shown == _list ? nullptr : shown;
}

std::optional<ModelConfig> ChatPanel::currentModel() const {
    // The model follows the conversation mode, so switching modes switches the model shown and
    // checked.
    return _chat.mode() == ConversationMode::agent ? _settings.agentModel() : _settings.askModel();
}

// ---------------------------------------------------------------- following the controller

void ChatPanel::scheduleRefresh() {
    // Deltas arrive much faster than frames: apply them once per turn of the event loop.
    if (_refreshPending)
        return;
    // The flag is set before the timer so every further signal in the same turn returns early.
    _refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // Rechecked because flush() may already have applied the change before the timer fires;
        // the timer's context object drops it if the panel is destroyed.
        if (_refreshPending)
            onControllerChanged();
    });
}

void ChatPanel::flush() {
    if (_refreshPending)
        onControllerChanged();
}

void ChatPanel::onControllerChanged() {
    // Cleared first so a signal emitted during the rebuild schedules a new refresh instead of
    // being lost.
    _refreshPending = false;
    const ConversationPtr conversation = _chat.currentConversation();
    const QString id = conversation ? conversation->id : QString();
    const int count = static_cast<int>(_chat.messages().size());
    // Ends the edit when the conversation switched or the edited question is gone, which
    // repliesAfter reports as a negative count.
    if (isEditing() && (id != _lastConversationId || _chat.repliesAfter(_editingId) < 0))
        cancelEdit(); // the question being edited is no longer shown
    if (id == _lastConversationId) {
        // Follows the newest end only when the user was already there and a reply is streaming or
        // messages were added; a user scrolled up stays put.
        const bool follow = _isAtBottom && (_chat.isProcessing() || count > _lastMessageCount);
        // Messages removed below the window start would leave nothing shown, so the window is
        // reopened from the first message.
        if (count < _windowStart)
            _windowStart = 0;
        _lastMessageCount = count;
        if (follow)
            jumpToNewestAfterFrame();
        rebuild();
    } else {
        // What was laid out for the conversation left is of no use to the next one.
        markdown::releaseRenderCaches();
        _lastConversationId = id;
        _lastMessageCount = count;
        _isAtBottom = true;
        _isExpandingWindow = false;
        // A fresh conversation gets the same newest-window start as the constructor.
        _windowStart = std::max(0, count - kWindowSize);
        jumpToNewestAfterFrame();
        rebuild();
    }
}

void ChatPanel::jumpToNewestAfterFrame() {
    // Set at once so onScrolled ignores scroll positions from rebuilds until the jump has run.
    _jumpPending = true;
    QPointer<ChatPanel> self(this);
    // QPointer and the context object both guard against the panel being destroyed before the
    // timer fires.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->_jumpPending)
            return; // gone, or called off (a message was brought into view instead)
        self->_jumpPending = false;
        // A hidden list is not jumped; the flag is still cleared, so later scrolls count again.
        if (!self->_list->isVisible())
            return;
        self->_list->jumpToNewest();
        self->_isAtBottom = true;
    });
}

void ChatPanel::onScrolled() {
    // Until the pending jump has put the list at its newest end, positions are not the user's.
    if (!_list->isVisible() || _jumpPending)
        return;
    // Being within kAtBottomTolerance of the newest end counts as at bottom, which decides whether
    // onControllerChanged follows new messages.
    _isAtBottom = _list->offsetFromNewest() <= kAtBottomTolerance;
    // Widens only when no widening is running, older messages exist outside the window, and the
    // view is within kExpandTrigger of the oldest shown message.
    if (_isExpandingWindow || _windowStart <= 0 || _list->distanceToOldest() > kExpandTrigger)
        return;
    _isExpandingWindow = true;
    // Prepends up to kWindowSize older messages; example: a start of 80 becomes 30, and 20 becomes
    // 0.
    _windowStart = std::max(0, _windowStart - kWindowSize);
    // The distance from the newest end is kept across the rebuild, so the messages on screen stay
    // put while older ones are inserted above them.
    const int offset = _list->offsetFromNewest();
    rebuild();
    _list->restoreOffsetFromNewest(offset);
    QPointer<ChatPanel> self(this);
    // Cleared on the next turn so the scroll events caused by the rebuild and the restore cannot
    // start another widening at once.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->_isExpandingWindow = false;
    });
}

void ChatPanel::rebuild() {
    const QList<ChatMessagePtr> messages = _chat.messages();
    const bool agent = _chat.mode() == ConversationMode::agent;
    if (messages.isEmpty()) {
        // The agent empty state adapts to whether a workspace is set.
        _agentEmpty->setHasWorkspace(!_settings.workspacePath().isEmpty());
        _stack->setCurrentWidget(agent ? static_cast<QWidget*>(_agentEmpty) : _askEmpty);
        // The list is emptied too, so no bubbles of an earlier conversation stay behind it.
        _list->setMessages({});
    } else {
        const int start = std::clamp(_windowStart, 0, static_cast<int>(messages.size()));
        // Hold the scroll handler off while bubbles come and go: their sizes are not known yet.
        const bool wasBlocked = _list->blockSignals(true);
        const QList<ChatMessagePtr> shown = messages.mid(start);
        _list->setMessages(shown);
        _list->blockSignals(wasBlocked);
        // Runs after setMessages because the bubbles it connects to may have just been created.
        refreshBubbleActions(shown);
        _stack->setCurrentWidget(_list);
    }
    refreshToolbar();
}

// Only bubbles that already exist are handled; bubbles built later get the same treatment through
// the bubbleBuilt connection.
void ChatPanel::refreshBubbleActions(const QList<ChatMessagePtr>& shown) {
    const bool idle = !_chat.isProcessing();
    const ChatMessagePtr last = shown.isEmpty() ? nullptr : shown.last();
    for (const ChatMessagePtr& m : shown) {
        MessageBubble* bubble = _list->bubbleFor(m->id);
        if (!bubble)
            continue;
        // UniqueConnection keeps repeated refreshes from connecting the same bubble twice.
        connect(bubble, &MessageBubble::editRequested, this, &ChatPanel::beginEdit, Qt::UniqueConnection);
        connect(bubble, &MessageBubble::regenerateRequested, this, &ChatPanel::regenerateLastReply,
                Qt::UniqueConnection);
        const bool question = m->role == MessageRole::user;
        // Editing is offered on user questions and regenerating only on the last shown message
        // when it is a reply, both only while idle; as the window is a tail slice, that message is
        // also the conversation's last.
        bubble->setActions(idle && question, idle && !question && m == last);
    }
}

void ChatPanel::refreshToolbar() {
    const bool agent = _chat.mode() == ConversationMode::agent;
    const bool processing = _chat.isProcessing();
    ChatInputBox* box = _card->box();
    // The drop hint wins over both mode hints while files are dragged over the card.
    const QString hint = _card->isDragging() ? QStringLiteral("把文件拖放到此处，即可将其添加到对话中。")
                         : agent ? QStringLiteral("描述任务目标… (Enter 发送, Shift+Enter 换行)")
                                 : QStringLiteral("请输入问题… (Enter 发送, Shift+Enter 换行)");
    if (box->placeholderText() != hint) {
        box->setPlaceholderText(hint);
        // The text edit repaints only when its hint shows or hides, not when a shown hint
        // changes: without this the old hint stays on screen, patched where the caret blinks.
        box->viewport()->update();
    }
    // The box is disabled while a reply streams. Disabling it would hand its focus to the next
    // control (the history search field, where typing would start a search): the panel keeps
    // the keys meanwhile, so Esc still stops the reply, and gives them back to the box after.
    if (processing && box->hasFocus())
        setFocus(Qt::OtherFocusReason);
    box->setEnabled(!processing);
    // Focus returns to the box only on the transition from processing to idle, detected through
    // _wasProcessing.
    if (_wasProcessing && !processing)
        box->setFocus();
    _wasProcessing = processing;
    _card->addImageButton()->setEnabled(!processing);
    _card->sendButton()->setStopMode(processing);

    const std::optional<ModelConfig> model = currentModel();
    // A model without a display name is shown by its model identifier.
    const QString name = model ? (model->name.isEmpty() ? model->model : model->name) : QString();
    _card->modelChip()->setLabel(model ? name : QStringLiteral("未选择模型"));
    _card->modelChip()->setLogo(model ? model->model : QString(), currentTheme().scheme.primary);
    _card->modeChip()->setLabel(agent ? QStringLiteral("Agent") : QStringLiteral("Ask"));
    _card->modeChip()->setIcon(agent ? icons::autoAwesome : icons::questionAnswer);

    const double ratio = _chat.contextUsage();
    // 128000 is used as the context size when no model is selected.
    const int maxTokens = model ? model->effectiveMaxContextTokens() : 128000;
    const ConversationPtr conversation = _chat.currentConversation();
    int current = 0;
    // The conversation's recorded token count wins; otherwise it is estimated from the ratio, e.g.
    // 0.25 of 128000 gives 32000, and no ratio gives 0.
    if (const std::optional<int> known = conversation ? conversation->currentContextTokens() : std::nullopt)
        current = *known;
    else if (ratio > 0)
        current = static_cast<int>(std::lround(ratio * maxTokens));
    _card->ring()->setUsage(ratio, current, maxTokens);

    const QList<ImageAttachment> pending = _chat.pendingImages();
    _card->strip()->setImages(pending);
    // The strip is hidden whenever no images are pending.
    _card->strip()->setVisible(!pending.isEmpty());
    refreshWebSearchButton();
}

void ChatPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show focuses the box; later shows leave focus where it was.
    if (!_shownOnce) {
        _shownOnce = true;
        _card->box()->setFocus(); // ready to type
    }
}

void ChatPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // An open overlay is closed on any resize of the panel.
    if (_quickInputEntry)
        removeQuickInputOverlay();
}

// ---------------------------------------------------------------- sending

bool ChatPanel::readyToSend() {
    // Checks run in order (model chosen and enabled, API key present, then for agent mode a set
    // and existing workspace folder); the first failure shows its toast and stops.
    const bool agent = _chat.mode() == ConversationMode::agent;
    const std::optional<ModelConfig> model = currentModel();
    if (!model || !model->enabled) {
        Toast::show(this, QStringLiteral("请先选择模型"));
        return false;
    }
    if (!(agent ? _settings.hasAgentModel() : _settings.hasAskModel())) {
        Toast::show(this, QStringLiteral("请先为当前模型填写 API Key"));
        return false;
    }
    if (agent) {
        const QString workspace = _settings.workspacePath();
        if (workspace.isEmpty()) {
            Toast::show(this, QStringLiteral("请先选择工作目录"));
            return false;
        }
        if (!QFileInfo(workspace).isDir()) {
            Toast::show(this, QStringLiteral("当前工作目录已不存在，请重新选择"));
            return false;
        }
    }
    return true;
}

void ChatPanel::send() {
    ChatInputBox* box = _card->box();
    const QString text = box->toPlainText();
    if (isEditing()) {
        // An edit takes this path even with empty text; sendEdited does its own emptiness check,
        // counting the original question's images.
        sendEdited(text);
        return;
    }
    // Text with only whitespace still sends when images are pending.
    if (text.trimmed().isEmpty() && _chat.pendingImages().isEmpty())
        return;
    if (!readyToSend())
        return;
    removeQuickInputOverlay();
    // The task runs on by itself; the controller reports through changed().
    QCoro::Task<> running = _chat.sendMessage(text);
    Q_UNUSED(running);
    // Clearing emits textChanged, which closes any overlay again; the message has already been
    // handed to the controller.
    box->clear();
    box->setFocus();
    // Applies the controller's change now so the new message and disabled box show without waiting
    // for the next turn.
    flush();
}

// ---------------------------------------------------------------- editing and answering again

void ChatPanel::beginEdit(const QString& id) {
    if (_chat.isProcessing())
        return;
    ChatMessagePtr question;
    // Searches without breaking, so if several messages share the id the last user message wins; a
    // reply's id starts no edit.
    for (const ChatMessagePtr& m : _chat.messages())
        if (m->id == id && m->role == MessageRole::user)
            question = m;
    if (!question)
        return;
    ChatInputBox* box = _card->box();
    // The draft is saved only when no edit is running, so switching to another question keeps the
    // original draft.
    if (!isEditing())
        _draftBeforeEdit = box->toPlainText();
    _editingId = id;
    removeQuickInputOverlay();
    const bool blocked = box->blockSignals(true); // a question starting with "/" opens no overlay
    box->setTextAndMoveToEnd(question->content);
    box->blockSignals(blocked);
    // The edit bar shows the original text while the box holds the editable copy.
    _card->editBar()->setOriginal(question->content);
    _card->editBar()->show();
    box->setFocus();
}

void ChatPanel::endEdit() {
    _editingId.clear();
    _card->editBar()->hide();
    ChatInputBox* box = _card->box();
    const bool blocked = box->blockSignals(true);
    // std::exchange hands over the saved draft and leaves the member empty, so a later edit starts
    // clean.
    box->setTextAndMoveToEnd(std::exchange(_draftBeforeEdit, QString()));
    box->blockSignals(blocked);
}

void ChatPanel::cancelEdit() {
    if (!isEditing())
        return;
    endEdit();
    _card->box()->setFocus();
}

void ChatPanel::sendEdited(const QString& text) {
    const QString id = _editingId;
    // A negative count means the question no longer exists, so the edit is simply dropped.
    const int replies = _chat.repliesAfter(id);
    if (replies < 0) {
        cancelEdit();
        return;
    }
    // Images pending now or attached to the original question both count, so an image-only
    // question can be resent with empty text.
    bool hasImages = !_chat.pendingImages().isEmpty();
    for (const ChatMessagePtr& m : _chat.messages())
        if (m->id == id)
            hasImages = hasImages || !m->images.isEmpty();
    if (text.trimmed().isEmpty() && !hasImages)
        return;
    if (!readyToSend())
        return;
    QPointer<ChatPanel> self(this);
    // id and text are captured by value and the panel through a QPointer, because the confirmation
    // dialog may run this after the panel or the edit has changed.
    auto resend = [self, id, text] {
        // The dialog may have stood open while things changed.
        if (!self || self->_editingId != id || self->_chat.isProcessing())
            return;
        self->endEdit();
        QCoro::Task<> running = self->_chat.resendEdited(id, text);
        Q_UNUSED(running);
        self->_card->box()->setFocus();
        self->flush();
    };
    // Resending discards every reply after the question; with more than one the user must confirm
    // first, while 0 or 1 resends directly.
    if (replies > 1) {
        confirmAction(this, QStringLiteral("重新发送编辑后的消息"),
                      QStringLiteral("这条消息之后的 %1 条回复将被删除，且无法恢复。").arg(replies),
                      QStringLiteral("发送"), resend, false);
        return;
    }
    resend();
}

void ChatPanel::regenerateLastReply() {
    // Requires idle, a reply the controller can regenerate, and the same model and workspace
    // checks as sending.
    if (_chat.isProcessing() || !_chat.canRegenerate() || !readyToSend())
        return;
    QCoro::Task<> running = _chat.regenerateLastReply();
    Q_UNUSED(running);
    flush();
}

// ---------------------------------------------------------------- quick inputs

void ChatPanel::onTextChanged() {
    const QString text = _card->box()->toPlainText();
    // Every text change closes the current overlay first, so each keystroke starting with "/"
    // builds a fresh one filtered by the new text.
    removeQuickInputOverlay();
    // Nothing opens for text not starting with "/" or while the panel is hidden.
    if (!text.startsWith(QLatin1Char('/')) || !isVisible())
        return;
    const QList<QuickInput> matches = matchQuickInputs(_settings.quickInputs(), text);
    // Parented to the top-level window so it can float over other widgets, and given the box to
    // place itself against; it is created even when nothing matches.
    auto* overlay = new QuickInputOverlay(window(), _card->box(), matches);
    _quickInputEntry = overlay;
    connect(overlay, &QuickInputOverlay::chosen, this, [this](const QuickInput& input) {
        removeQuickInputOverlay();
        ChatInputBox* box = _card->box();
        // Signals are blocked so the chosen content, even one starting with "/", does not reopen
        // an overlay.
        const bool blocked = box->blockSignals(true);
        box->setTextAndMoveToEnd(input.content);
        box->blockSignals(blocked);
        box->setFocus();
    });
    connect(overlay, &QuickInputOverlay::dismissed, this, &ChatPanel::removeQuickInputOverlay);
    overlay->setManageEnabled(true);
    connect(overlay, &QuickInputOverlay::manageRequested, this, [this] {
        removeQuickInputOverlay();
        QuickInputManagerDialog::open(this, _settings);
    });
}

void ChatPanel::removeQuickInputOverlay() {
    if (_quickInputEntry) {
        // Hidden at once but deleted later, because this often runs inside a slot for the
        // overlay's own chosen, dismissed or manageRequested signal.
        _quickInputEntry->hide();
        _quickInputEntry->deleteLater();
        _quickInputEntry = nullptr;
    }
}

} // namespace quenda
