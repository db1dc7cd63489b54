// Opening, starting, saving, deleting and exporting conversations.
#include "controllers/chat_provider.h"

#include "platform/memory_release.h"

#include <QDebug>
#include <QScopedValueRollback>
#include <QTimer>

namespace quenda {

void ChatProvider::_saveChat(const ConversationPtr& conversation, ConversationMode mode,
                             bool updateTimestamp) {
    if (!conversation || conversation->messages.isEmpty())
        return;
    if (conversation->title == QLatin1String("New Chat")) {
        for (const ChatMessagePtr& m : conversation->messages) {
            if (m->role != MessageRole::user)
                continue;
            conversation->title =
                m->content.size() > 30 ? m->content.left(30) + QStringLiteral("...") : m->content;
            break;
        }
    }
    if (updateTimestamp)
        conversation->updatedAt = QDateTime::currentDateTime();
    QList<ConversationPtr>& history = historyOf(mode);
    auto it = std::find_if(history.begin(), history.end(),
                           [&](const ConversationPtr& c) { return c->id == conversation->id; });
    if (it != history.end())
        *it = conversation;
    else
        history.prepend(conversation);
    try {
        _store.saveConversation(*conversation);
    } catch (const std::exception& error) {
        const QString message = QString::fromUtf8(error.what());
        qWarning().noquote() << "[ChatProvider] save failed:" << message;
        emit saveFailed(message);
    }
    _summarizeHistory(mode);
}

// Only the conversation on show keeps its messages in the history list; the others keep their
// entry (title, dates, message count) and are read from disk when opened again. Otherwise every
// conversation visited in a session, and every one a turn kept saving after it was left, would
// stay in memory whole.
void ChatProvider::_summarizeHistory(ConversationMode mode) {
    const ConversationPtr& current = currentSlot(mode);
    for (ConversationPtr& entry : historyOf(mode)) {
        if (entry == current || entry->messages.isEmpty())
            continue;
        auto summary = std::make_shared<Conversation>(entry->mode);
        summary->id = entry->id;
        summary->title = entry->title;
        summary->createdAt = entry->createdAt;
        summary->updatedAt = entry->updatedAt;
        summary->storedMessageCount = entry->messageCount();
        summary->modelId = entry->modelId;
        summary->workspacePath = entry->workspacePath;
        entry = std::move(summary);
    }
}

// A turn that ended or a conversation that was left frees its large temporaries and messages; the
// allocator would keep those pages. They go back once the window has dropped its views as well.
void ChatProvider::_releaseMemorySoon() {
    if (_releaseScheduled)
        return;
    _releaseScheduled = true;
    QTimer::singleShot(200, this, [this] {
        _releaseScheduled = false;
        releaseFreedMemory();
    });
}

void ChatProvider::_saveCurrentChat(ConversationMode mode) {
    _saveChat(currentSlot(mode), mode, false);
}

void ChatProvider::loadHistory() {
    _loadHistoryForMode(_mode);
}

void ChatProvider::_loadHistoryForMode(ConversationMode mode) {
    bool& loaded = mode == ConversationMode::agent ? _agentHistoryLoaded : _askHistoryLoaded;
    if (loaded)
        return;
    loaded = true;
    historyOf(mode) = _store.loadConversationList(mode);
    notify();
}

QCoro::Task<> ChatProvider::loadChat(QString id) {
    _abortIfProcessing();
    _saveCurrentChat(_mode);
    const ConversationPtr conversation = _store.loadConversation(id, _mode);
    if (!conversation) {
        notify();
        co_return;
    }
    // A reply cut off in an earlier run (the application was killed while it streamed) is shown as
    // stopped, not as still coming.
    for (const ChatMessagePtr& message : conversation->messages)
        markStopped(*message);
    currentSlot(_mode) = conversation;
    QList<ConversationPtr>& history = historyOf(_mode);
    for (ConversationPtr& entry : history)
        if (entry->id == conversation->id)
            entry = conversation;
    _summarizeHistory(_mode);
    _releaseMemorySoon();

    bool modelChanged = false;
    // Read before the settings are touched; their notifications must not change the conversation.
    const QString workspace = conversation->workspacePath.value_or(QString());
    if (_settings) {
        const QScopedValueRollback applying(_applyingConversation, true);
        const std::optional<ModelConfig> selected = selectedModel(_mode);
        const QString modelId = conversation->modelId.value_or(QString());
        if (!modelId.isEmpty() && (!selected || selected->id != modelId)) {
            const QList<ModelConfig> models = _settings->models();
            auto found = std::find_if(models.begin(), models.end(),
                                      [&](const ModelConfig& m) { return m.id == modelId && m.enabled; });
            if (found != models.end()) {
                try {
                    if (_mode == ConversationMode::agent)
                        _settings->setAgentModel(modelId);
                    else
                        _settings->setAskModel(modelId);
                    modelChanged = true;
                } catch (const std::exception& error) {
                    qWarning().noquote()
                        << "[ChatProvider] cannot select the conversation's model:" << error.what();
                }
            }
        }
        if (_mode == ConversationMode::agent && !workspace.isEmpty() &&
            workspace != _settings->workspacePath()) {
            try {
                _settings->setWorkspacePath(workspace);
            } catch (const std::exception& error) {
                qWarning().noquote() << "[ChatProvider] cannot restore the workspace:" << error.what();
            }
            _workspacePath = workspace;
            _initService();
        } else if (modelChanged) {
            _initService();
        }
    }
    _refreshContextUsage();
    notify();
}

void ChatProvider::newChat() {
    _abortIfProcessing();
    _saveCurrentChat(_mode);
    _contextUsage = 0;
    _pendingImages.clear();
    _activeToolCalls.clear();
    auto conversation = std::make_shared<Conversation>(_mode);
    if (const std::optional<ModelConfig> model = selectedModel(_mode))
        conversation->modelId = model->id;
    if (_mode == ConversationMode::agent && !_workspacePath.isEmpty())
        conversation->workspacePath = _workspacePath;
    currentSlot(_mode) = conversation;
    _summarizeHistory(_mode);
    _releaseMemorySoon();
    notify();
}

QCoro::Task<> ChatProvider::deleteChat(QString id) {
    QStringList ids;
    ids.append(id);
    co_await deleteChats(ids);
}

QCoro::Task<> ChatProvider::deleteChats(QStringList ids) {
    QList<ConversationPtr>& history = historyOf(_mode);
    history.erase(std::remove_if(history.begin(), history.end(),
                                 [&](const ConversationPtr& c) { return ids.contains(c->id); }),
                  history.end());
    const ConversationPtr current = currentConversation();
    const bool currentDeleted = current && ids.contains(current->id);
    if (currentDeleted) {
        // A reply still streaming into the deleted conversation must not write it back.
        _abortIfProcessing();
    }
    // A turn still running for a deleted conversation (one the user had left) ends its commands.
    for (const TurnPtr& turn : _runningTurns)
        if (ids.contains(turn->conversation->id))
            turn->cancel->cancel();
    for (const QString& id : ids) {
        _deletedIds.insert(id);
        _store.deleteConversation(id, _mode);
    }
    if (currentDeleted) {
        if (!history.isEmpty()) {
            currentSlot(_mode) = history.first();
            co_await loadChat(history.first()->id);
        } else {
            currentSlot(_mode).reset();
            newChat();
        }
        co_return;
    }
    notify();
}

std::optional<ConversationExport> ChatProvider::buildExportMarkdown(const QString& id) const {
    const ConversationPtr conversation = _store.loadConversation(id, _mode);
    if (!conversation)
        return std::nullopt;
    return exportAsMarkdown(*conversation);
}

std::optional<ConversationExport> ChatProvider::buildExportJson(const QString& id) const {
    const ConversationPtr conversation = _store.loadConversation(id, _mode);
    if (!conversation)
        return std::nullopt;
    return exportAsJson(*conversation);
}

} // namespace quenda
