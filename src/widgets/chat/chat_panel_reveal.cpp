// Bringing one message of the open conversation into view (an opened search result).
#include "widgets/chat/chat_panel.h"

#include "controllers/chat_provider.h"
#include "widgets/chat/message_flash.h"
#include "widgets/chat/message_list_view.h"

#include <QTimer>

namespace quenda {

bool ChatPanel::revealMessage(const QString& messageId) {
    flush();
    const QList<ChatMessagePtr> messages = _chat.messages();
    int index = -1;
    for (int i = 0; i < messages.size(); ++i)
        if (messages[i]->id == messageId)
            index = i;
    if (index < 0 || messageId.isEmpty())
        return false;
    // The shown window must hold the message, with a little of what led to it.
    if (index < _windowStart) {
        _windowStart = std::max(0, index - 2);
        rebuild();
    }
    // Opening the conversation asked to show its newest end; this place is wanted instead.
    _jumpPending = false;
    _isAtBottom = false;
    _list->scrollToMessage(messageId);
    // Bubbles measured after this pass move the message: place it again once they are.
    QPointer<MessageListView> list(_list);
    for (int delay : {0, 120})
        QTimer::singleShot(delay, _list, [list, messageId] { list->scrollToMessage(messageId); });
    for (auto* old : _list->viewport()->findChildren<MessageFlash*>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    new MessageFlash(_list->viewport(),
                     [list, messageId] { return list ? list->messageRect(messageId) : QRect(); });
    return true;
}

} // namespace quenda
