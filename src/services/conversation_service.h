#pragma once

// One JSON file per conversation under "conversations/<mode>" in the application folder, the
// images of its messages beside it in "images".

#include "models/message.h"

#include <QList>
#include <QString>

#include <functional>

namespace quenda {

class ConversationService {
public:
    // `appFolder` is the application folder; the folders below it are created when needed.
    explicit ConversationService(QString appFolder);

    QString folderFor(ConversationMode mode) const;
    QString imagesFolderFor(ConversationMode mode) const;

    // History entries of one mode, newest first, without messages. Unreadable files are skipped.
    QList<ConversationPtr> loadConversationList(ConversationMode mode) const;
    // The whole conversation with the bytes of every image file that still exists; null when the
    // file is absent or unreadable.
    ConversationPtr loadConversation(const QString& id, ConversationMode mode) const;
    // Writes new image files (recording their names on the messages) and then the JSON file.
    // Throws std::runtime_error when a write fails.
    void saveConversation(Conversation& conversation) const;
    // Removes the JSON file and every image file of the conversation.
    void deleteConversation(const QString& id, ConversationMode mode) const;

    // Told after every conversation written and every conversation removed (the search index).
    struct Listener {
        std::function<void(const Conversation&)> saved;
        std::function<void(const QString& id, ConversationMode mode)> deleted;
    };
    void setListener(Listener listener) { _listener = std::move(listener); }

    // File extension (with the dot) for an image's MIME type.
    static QString imageExtension(const QString& mimeType);

private:
    QString _appFolder;
    Listener _listener;
};

} // namespace quenda
