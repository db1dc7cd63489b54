// The conversation store on real files in a temporary application folder.
#include "services/conversation_export.h"
#include "services/conversation_service.h"
#include "utils/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quenda;

namespace {

class Store : public ::testing::Test {
protected:
    // Only regular files, sorted by name, so the comparisons below do not depend on directory
    // order.
    QStringList files(const QString& folder) const { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    // Builds a conversation with a single user message, so each saved file has content and one
    // message.
    ConversationPtr conversation(ConversationMode mode, const QString& id, const QDateTime& updated) {
        auto c = std::make_shared<Conversation>(mode);
        c->id = id;
        c->updatedAt = updated;
        c->messages.append(std::make_shared<ChatMessage>(MessageRole::user, "q " + id));
        return c;
    }

    QTemporaryDir dir;
    ConversationService store{dir.path()};
};

ImageAttachment image(const QByteArray& bytes, const QString& mime) {
    ImageAttachment a;
    a.bytes = bytes;
    a.mimeType = mime;
    return a;
}

} // namespace

TEST_F(Store, SaveWritesImagesOnceAndLoadRestoresTheirBytes) {
    Conversation c(ConversationMode::ask);
    c.id = "123";
    c.messages.append(std::make_shared<ChatMessage>(MessageRole::user, "pics"));
    c.messages.append(std::make_shared<ChatMessage>(MessageRole::assistant, "ok"));
    c.messages.append(std::make_shared<ChatMessage>(MessageRole::user, "more"));
    // Files are named <id>_<message index>_<image index> with an extension based on the MIME type.
    // The BMP image is expected under .png.
    c.messages[2]->images = {image("jpg", "image/jpeg"), image("bmp", "image/bmp"),
                             image("webp", "image/webp")};
    store.saveConversation(c);
    const QString images = store.imagesFolderFor(ConversationMode::ask);
    EXPECT_EQ(files(images), (QStringList{"123_2_0.jpg", "123_2_1.png", "123_2_2.webp"}));
    // Saving writes the file name back into the caller's attachment.
    EXPECT_EQ(c.messages[2]->images[1].file, "123_2_1.png");

    // A file deleted by hand is not written again, and the entry keeps its name.
    QFile::remove(images + "/123_2_1.png");
    store.saveConversation(c);
    EXPECT_EQ(files(images), (QStringList{"123_2_0.jpg", "123_2_2.webp"}));

    const ConversationPtr loaded = store.loadConversation("123", ConversationMode::ask);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->messages.size(), 3);
    const auto& loadedImages = loaded->messages[2]->images;
    EXPECT_EQ(loadedImages[0].bytes, QByteArray("jpg"));
    // An image whose file is gone loads with no bytes, but still keeps its file name and MIME
    // type.
    EXPECT_FALSE(loadedImages[1].bytes.has_value());
    EXPECT_EQ(loadedImages[1].file, "123_2_1.png");
    EXPECT_EQ(loadedImages[2].mimeType, "image/webp");
    // The JSON holds file names, never bytes.
    const QByteArray json = readWholeFile(store.folderFor(ConversationMode::ask) + "/123.json");
    EXPECT_FALSE(json.contains("base64"));
    EXPECT_TRUE(json.contains("\n  \"title\"")); // two-space indentation
}

TEST_F(Store, OlderInlineImagesMoveToFilesOnTheNextSave) {
    const QString folder = store.folderFor(ConversationMode::agent);
    // An older file stores the image inline as base64. Loading decodes it into bytes, and the next
    // save moves it to a file.
    writeFileAtomically(folder + "/old.json",
                        R"({"id":"old","created_at":"2024-01-01T00:00:00","updated_at":"2024-01-01T00:00:00",
        "mode":"agent","messages":[{"role":"user","content":"x","timestamp":"2024-01-01T00:00:00",
        "images":[{"base64":"aGk=","mime_type":"image/gif"}]}]})");
    ConversationPtr c = store.loadConversation("old", ConversationMode::agent);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->messages[0]->images[0].bytes, QByteArray("hi"));
    store.saveConversation(*c);
    EXPECT_EQ(files(store.imagesFolderFor(ConversationMode::agent)), QStringList{"old_0_0.gif"});
}

TEST_F(Store, HistoryListIsNewestFirstAndSkipsUnreadableFiles) {
    const QDateTime base(QDate(2024, 5, 1), QTime(12, 0));
    for (int i = 0; i < 3; ++i)
        store.saveConversation(
            *conversation(ConversationMode::ask, QString::number(i), base.addSecs(i * 60)));
    store.saveConversation(*conversation(ConversationMode::agent, "other-mode", base));
    const QString folder = store.folderFor(ConversationMode::ask);
    // Broken JSON, an entry with no times, a top-level array and a non-JSON file are all left out
    // of the list.
    writeFileAtomically(folder + "/broken.json", "{\"id\":\"broken\",");
    writeFileAtomically(folder + "/notime.json", R"({"id":"notime"})");
    writeFileAtomically(folder + "/list.json", "[1,2,3]");
    writeFileAtomically(folder + "/readme.txt", "not a conversation");

    // The list is newest first by updatedAt and carries no message bodies. The count comes from
    // the stored message_count, and an untitled conversation gets the default title.
    const QList<ConversationPtr> list = store.loadConversationList(ConversationMode::ask);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0]->id, "2");
    EXPECT_EQ(list[2]->id, "0");
    EXPECT_TRUE(list[0]->messages.isEmpty());
    EXPECT_EQ(list[0]->messageCount(), 1); // from "message_count"
    EXPECT_EQ(list[0]->title, "New Chat");
}

TEST_F(Store, HostileIdsNeverBecomePaths) {
    const QString folder = store.folderFor(ConversationMode::ask);
    // A file whose id would lead outside the folder is listed, opened and deleted under its own name.
    writeFileAtomically(
        folder + "/evil.json",
        R"({"id":"../../escape","created_at":"2024-01-01T00:00:00","updated_at":"2024-01-01T00:00:00",)"
        R"("messages":[{"role":"user","content":"x","timestamp":"2024-01-01T00:00:00"}]})");
    const QList<ConversationPtr> list = store.loadConversationList(ConversationMode::ask);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0]->id, "evil");
    ConversationPtr opened = store.loadConversation("evil", ConversationMode::ask);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->id, "evil");
    // Saving the opened conversation writes under its file name, not under the id found inside the
    // file.
    store.saveConversation(*opened);
    EXPECT_FALSE(QFile::exists(dir.filePath("escape.json")));
    // An id that contains a path separator is refused on load.
    EXPECT_FALSE(store.loadConversation("../evil", ConversationMode::ask));
    Conversation bad;
    bad.id = "a/b";
    bad.messages.append(std::make_shared<ChatMessage>());
    // An id with a slash cannot be saved and throws std::runtime_error.
    EXPECT_THROW(store.saveConversation(bad), std::runtime_error);
    store.deleteConversation("evil", ConversationMode::ask);
    EXPECT_TRUE(store.loadConversationList(ConversationMode::ask).isEmpty());
}

TEST_F(Store, DeleteRemovesOnlyItsOwnImages) {
    const QString images = store.imagesFolderFor(ConversationMode::ask);
    // Image names starting with "123_" belong to conversation 123 and are removed with it. "1234_"
    // belongs to another conversation and stays.
    for (const char* name : {"123_0_0.png", "1234_0_0.png", "123_5_1.jpg"})
        writeFileAtomically(images + "/" + name, "x");
    store.saveConversation(*conversation(ConversationMode::ask, "123", QDateTime::currentDateTime()));
    store.deleteConversation("123", ConversationMode::ask);
    EXPECT_EQ(files(images), QStringList{"1234_0_0.png"});
    EXPECT_FALSE(store.loadConversation("123", ConversationMode::ask));
    // Deleting again (file already gone) still removes late images.
    writeFileAtomically(images + "/123_9_9.png", "x");
    // Deleting an id whose JSON file is already gone still clears images that appeared later.
    store.deleteConversation("123", ConversationMode::ask);
    EXPECT_EQ(files(images), QStringList{"1234_0_0.png"});
}

TEST(ConversationExport, MarkdownAndFileNames) {
    Conversation c;
    c.title = "a/b: c?";
    c.createdAt = QDateTime(QDate(2025, 3, 7), QTime(9, 5, 59));
    c.updatedAt = QDateTime(QDate(2025, 3, 8), QTime(10, 0));
    c.messages.append(std::make_shared<ChatMessage>(MessageRole::user, "see"));
    c.messages[0]->images = {ImageAttachment{}, ImageAttachment{}};
    c.messages.append(std::make_shared<ChatMessage>(MessageRole::assistant, "**bold**"));
    // Markdown holds the title heading, the created and updated times to the minute, a rule, then
    // one section per message. A user message with images gets a line counting them before its
    // text.
    const ConversationExport md = exportAsMarkdown(c);
    EXPECT_EQ(md.fileName, "a_b__c_.md");
    EXPECT_EQ(md.text, "# a/b: c?\n\n"
                       "> 创建时间: 2025-03-07 09:05\n> 更新时间: 2025-03-08 10:00\n\n"
                       "---\n\n"
                       "### 用户\n\n*[包含 2 张图片]*\n\nsee\n\n"
                       "### 助手\n\n**bold**\n\n");
    const ConversationExport json = exportAsJson(c);
    EXPECT_EQ(json.fileName, "a_b__c_.json");
    // The JSON export keeps the original title, unsanitized; only the file name is sanitized.
    EXPECT_EQ(Json::parse(json.text.toStdString())["title"], "a/b: c?");
}

TEST(ConversationExport, SanitizedNames) {
    struct Case {
        QString title;
        QString name;
    } cases[] = {
        {"a/b: c?", "a_b__c_"},
        {"x <y> | \"z\" *", "x__y_____z___"},
        {QString::fromUtf8("新\u3000 对话\t标题"), QString::fromUtf8("新_对话_标题")},
        {QString(60, 'a'), QString(50, 'a')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sanitizeFileName(c.title), c.name) << c.title.toStdString();
}
