// Answering a question again and sending an edited question in place of the old one.
#include "controllers/chat_provider.h"

#include "utils/text_util.h"

namespace quenda {

namespace {

// The title a conversation takes from its first question.
QString titleFrom(const QString& question) {
    return question.size() > 30 ? question.left(30) + QStringLiteral("...") : question;
}

} // namespace

qsizetype ChatProvider::lastQuestionIndex() const {
    const ConversationPtr conversation = currentConversation();
    if (!conversation)
        return -1;
    for (qsizetype i = conversation->messages.size() - 1; i >= 0; --i)
        if (conversation->messages[i]->role == MessageRole::user)
            return i;
    return -1;
}

bool ChatProvider::canRegenerate() const {
    return !_isProcessing && lastQuestionIndex() >= 0;
}

QCoro::Task<> ChatProvider::regenerateLastReply() {
    if (!canRegenerate())
        co_return;
    const ConversationPtr conversation = currentConversation();
    // The old reply goes; the question it answered is answered again with the same history.
    conversation->messages.resize(lastQuestionIndex() + 1);
    co_await sendTurn(std::nullopt);
}

int ChatProvider::repliesAfter(const QString& id) const {
    const ConversationPtr conversation = currentConversation();
    if (!conversation)
        return -1;
    const QList<ChatMessagePtr>& messages = conversation->messages;
    qsizetype at = -1;
    for (qsizetype i = 0; i < messages.size() && at < 0; ++i)
        if (messages[i]->id == id && messages[i]->role == MessageRole::user)
            at = i;
    if (at < 0)
        return -1;
    int replies = 0;
    for (qsizetype i = at + 1; i < messages.size(); ++i)
        replies += messages[i]->role != MessageRole::user ? 1 : 0;
    return replies;
}

QCoro::Task<> ChatProvider::resendEdited(QString id, QString text) {
    if (_isProcessing || repliesAfter(id) < 0)
        co_return;
    const ConversationPtr conversation = currentConversation();
    QList<ChatMessagePtr>& messages = conversation->messages;
    qsizetype at = 0;
    while (messages[at]->id != id)
        ++at;
    const ChatMessagePtr old = messages[at];
    QList<ImageAttachment> images = old->images;
    for (const ImageAttachment& image : std::as_const(_pendingImages))
        if (images.size() < 5)
            images.append(image);
    if (trimUnicode(text).isEmpty() && images.isEmpty())
        co_return;

    // A title taken from the first question follows that question's new text.
    const bool firstQuestion =
        std::none_of(messages.begin(), messages.begin() + at,
                     [](const ChatMessagePtr& m) { return m->role == MessageRole::user; });
    if (firstQuestion && conversation->title == titleFrom(old->content))
        conversation->title = QStringLiteral("New Chat");

    messages.resize(at);
    _pendingImages = images;
    co_await sendTurn(text);
}

} // namespace quenda
