/*
 * Keeps each conversation as one JSON file in a folder per mode below the application folder, with
 * image attachments saved as separate files in an "images" folder beside them. Listing reads only
 * the top-level members of each file to build light history entries, sorted newest first. Loading
 * parses the whole file and fills image bytes back in from disk. Saving writes new images before
 * the JSON and then tells the listener, while deleting removes the JSON and every image whose name
 * starts with the id and an underscore before telling it. Each id that goes into a path is first
 * checked with isPlainFileName.
 */
#include "services/conversation_service.h"

#include "platform/file_prefetch.h"
#include "utils/atomic_file.h"
#include "utils/date_time.h"
#include "utils/json_scan.h"
#include "utils/text_util.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace quenda {

namespace {

// The id a file's conversation is known by: its own "id" when that can name a file, else the
// file's base name, so that a damaged or hostile id never becomes part of a path.
QString usableId(const std::optional<QString>& id, const QString& fileBaseName) {
    // A file whose "id" is missing or fails the check is still listed, under its base name; for
    // example "abc.json" is listed as "abc".
    if (id && isPlainFileName(*id))
        return *id;
    return fileBaseName;
}

// Saving throws instead of falling back, because the id names both the JSON file and the image
// files written for it.
void requirePlainId(const QString& id) {
    if (!isPlainFileName(id))
        throw std::runtime_error("invalid conversation id: " + id.toStdString());
}

} // namespace

ConversationService::ConversationService(QString appFolder) : _appFolder(std::move(appFolder)) {}

// The path is "<app folder>/conversations/<mode name>"; nothing is created here.
QString ConversationService::folderFor(ConversationMode mode) const {
    return _appFolder + QStringLiteral("/conversations/") + conversationModeName(mode);
}

QString ConversationService::imagesFolderFor(ConversationMode mode) const {
    return folderFor(mode) + QStringLiteral("/images");
}

// Any other type, an empty one included, gets ".png". Only the file name depends on this; the
// bytes are written as they are.
QString ConversationService::imageExtension(const QString& mimeType) {
    if (mimeType == QLatin1String("image/jpeg"))
        return QStringLiteral(".jpg");
    if (mimeType == QLatin1String("image/gif"))
        return QStringLiteral(".gif");
    if (mimeType == QLatin1String("image/webp"))
        return QStringLiteral(".webp");
    return QStringLiteral(".png");
}

QList<ConversationPtr> ConversationService::loadConversationList(ConversationMode mode) const {
    QList<ConversationPtr> list;
    QDir dir(folderFor(mode));
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::NoDotAndDotDot);
    list.reserve(files.size());
    // The disk reads ahead a window of files while the ones before them are checked.
    constexpr qsizetype kReadAhead = 64;
    qsizetype prefetched = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QFileInfo& info = files[i];
        // Tops the read-ahead window back up to 64 files whenever fewer than 32 are left ahead.
        // With kReadAhead 64: at i = 0 files 0–63 are prefetched; at i = 33 (64 − 33 = 31 < 32)
        // files 64–96 are added; the next refill comes at i = 66.
        if (prefetched < files.size() && prefetched - i < kReadAhead / 2) {
            QStringList next;
            for (; prefetched < std::min(files.size(), i + kReadAhead); ++prefetched)
                next.append(files[prefetched].filePath());
            prefetchFiles(next);
        }
        try {
            const QByteArray bytes = readWholeFile(info.filePath());
            // The messages are checked but not built: only the entry's own members are read.
            const std::optional<Json> entry = readTopLevelMembers(
                std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                {"id", "title", "created_at", "updated_at", "message_count", "model_id", "workspace_path"});
            // A file the reader yields nothing for is skipped without a log line; only thrown
            // errors are logged in the catch below.
            if (!entry)
                continue;
            const Json& e = *entry;
            auto conversation = std::make_shared<Conversation>(mode);
            conversation->id = usableId(optionalString(e, "id"), info.completeBaseName());
            conversation->title = stringOr(e, "title", QStringLiteral("New Chat"));
            const auto created = parseIsoDateTime(optionalString(e, "created_at").value_or(QString()));
            const auto updated = parseIsoDateTime(optionalString(e, "updated_at").value_or(QString()));
            // Both dates are required, so an entry without a parsable creation or update time
            // never appears in the history.
            if (!created || !updated)
                continue;
            conversation->createdAt = *created;
            conversation->updatedAt = *updated;
            // The count is taken from the file and is 0 when absent, because no messages are built
            // here.
            conversation->storedMessageCount = optionalInt(e, "message_count").value_or(0);
            conversation->modelId = optionalString(e, "model_id");
            conversation->workspacePath = optionalString(e, "workspace_path");
            list.append(std::move(conversation));
        } catch (const std::exception& error) {
            qDebug().noquote() << "[ConversationService] skipped" << info.fileName() << error.what();
        }
    }
    // stable_sort keeps the directory's order among entries that have equal update times.
    std::stable_sort(list.begin(), list.end(), [](const ConversationPtr& a, const ConversationPtr& b) {
        return a->updatedAt > b->updatedAt;
    });
    return list;
}

ConversationPtr ConversationService::loadConversation(const QString& id, ConversationMode mode) const {
    // Rejects ids that cannot name a file before building any path from them.
    if (!isPlainFileName(id))
        return nullptr;
    const QString path = folderFor(mode) + QLatin1Char('/') + id + QStringLiteral(".json");
    if (!QFileInfo::exists(path))
        return nullptr;
    try {
        const QByteArray bytes = readWholeFile(path);
        std::optional<Json> read = readJsonDocument(std::string_view(bytes.constData(), bytes.size()));
        // The full parser names what is wrong with a file the fast reader refused.
        const Json json = read ? std::move(*read) : Json::parse(bytes.constBegin(), bytes.constEnd());
        auto conversation = std::make_shared<Conversation>(Conversation::fromJson(json));
        // The conversation keeps the id it was opened by when its stored id is missing or cannot
        // name a file.
        conversation->id = usableId(conversation->id, id);
        const QString images = imagesFolderFor(mode);
        for (const ChatMessagePtr& message : conversation->messages) {
            for (ImageAttachment& image : message->images) {
                // Skips images that have no file name, already hold bytes, or have a name that is
                // not plain. An image file that is gone leaves the bytes empty and is not an
                // error.
                if (!image.file || image.bytes || !isPlainFileName(*image.file))
                    continue;
                const QString imagePath = images + QLatin1Char('/') + *image.file;
                if (QFileInfo::exists(imagePath))
                    image.bytes = readWholeFile(imagePath);
            }
        }
        return conversation;
    } catch (const std::exception& error) {
        qDebug().noquote() << "[ConversationService] cannot open" << id << error.what();
        return nullptr;
    }
}

void ConversationService::saveConversation(Conversation& conversation) const {
    requirePlainId(conversation.id);
    const QString images = imagesFolderFor(conversation.mode);
    for (qsizetype i = 0; i < conversation.messages.size(); ++i) {
        ChatMessage& message = *conversation.messages[i];
        for (qsizetype j = 0; j < message.images.size(); ++j) {
            ImageAttachment& image = message.images[j];
            // Only images that have bytes but no file yet are written; images that were saved
            // before keep their names.
            if (image.file || !image.bytes)
                continue;
            // For example, id "abc", message 2, image 0 of type image/jpeg gives "abc_2_0.jpg".
            // deleteConversation finds it again by the "abc_" prefix.
            const QString name = QStringLiteral("%1_%2_%3%4")
                                     .arg(conversation.id)
                                     .arg(i)
                                     .arg(j)
                                     .arg(imageExtension(image.mimeType));
            // If a write throws, the JSON is not written, but images written before it keep their
            // new names on the in-memory messages.
            writeFileAtomically(images + QLatin1Char('/') + name, *image.bytes);
            image.file = name;
        }
    }
    const QString path =
        folderFor(conversation.mode) + QLatin1Char('/') + conversation.id + QStringLiteral(".json");
    // The JSON is indented by two spaces.
    writeFileAtomically(path, QByteArray::fromStdString(conversation.toJson().dump(2)));
    // The listener is told only after both the images and the JSON were written without a throw.
    if (_listener.saved)
        _listener.saved(conversation);
}

void ConversationService::deleteConversation(const QString& id, ConversationMode mode) const {
    // An id that cannot name a file is ignored, and the listener is not told.
    if (!isPlainFileName(id))
        return;
    // The result is not checked, so a file that is already gone is not an error.
    QFile::remove(folderFor(mode) + QLatin1Char('/') + id + QStringLiteral(".json"));
    // The underscore keeps ids that share a start apart: "abc_" matches "abc_2_0.jpg" but not
    // "abcd_0_0.png".
    const QString prefix = id + QLatin1Char('_');
    QDir images(imagesFolderFor(mode));
    const QFileInfoList files = images.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : files) {
        if (info.fileName().startsWith(prefix))
            QFile::remove(info.filePath());
    }
    // Told after every call with a plain id, whether or not anything existed.
    if (_listener.deleted)
        _listener.deleted(id, mode);
}

} // namespace quenda
