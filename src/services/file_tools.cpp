/*
 * Workspace file tools: read, write, edit, create, delete, make a folder and describe a path, each
 * answering with a JSON result. Each resolves its path with WorkspacePaths::safePath (deleteFile
 * keeps the final link) and runs inside guarded. guarded turns any thrown exception, ToolError
 * included, into a failure result, while expected outcomes such as a missing file return
 * toolFailure directly. Reading and editing decode strict UTF-8 and cap how many bytes they read.
 * Writing goes through QSaveFile so that the file is replaced only on commit.
 */
#include "services/file_tools.h"

#include "services/tool_result.h"
#include "services/tool_walk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace quenda {

namespace {

// Stateless decoding treats the bytes as complete. Any invalid sequence, such as a lone 0xFF byte,
// sets hasError and fails the tool instead of inserting replacement characters.
QString decodeUtf8(const QByteArray& bytes, const QString& givenPath) {
    // A byte-order mark stays in the text, so that writing the text back keeps it.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw ToolError(QStringLiteral("Failed to decode data using encoding 'utf-8': ") + givenPath);
    return text;
}

// A negative limit reads the whole file. Open and read errors are reported with Qt's error text
// and the path as the caller gave it.
QByteArray readBytes(const QString& absolute, const QString& givenPath, qint64 limit) {
    QFile file(absolute);
    if (!file.open(QIODevice::ReadOnly))
        throw ToolError(QStringLiteral("Cannot read ") + givenPath + QStringLiteral(": ") +
                        file.errorString());
    QByteArray bytes = limit >= 0 ? file.read(limit) : file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ToolError(QStringLiteral("Cannot read ") + givenPath + QStringLiteral(": ") +
                        file.errorString());
    return bytes;
}

// Replaces the file's content at once (a failed write leaves the old content), keeping its
// permissions; writes through a symbolic link to its target.
void writeBytes(const QString& absolute, const QString& givenPath, const QByteArray& data) {
    const QFileInfo info(absolute);
    // The parent folders are created first, so writing "a/b/c.txt" works in an empty workspace.
    if (!QDir().mkpath(info.absolutePath()))
        throw ToolError(QStringLiteral("Cannot create the folder of ") + givenPath);
    if (info.isDir())
        throw ToolError(QStringLiteral("Cannot write ") + givenPath + QStringLiteral(": it is a directory"));
    QSaveFile file(absolute);
    // When QSaveFile cannot create its temporary file in that folder, it writes the target in
    // place instead of failing.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw ToolError(QStringLiteral("Cannot write ") + givenPath + QStringLiteral(": ") +
                        file.errorString());
    // On a short write the reason is saved before cancelWriting, and cancelling makes commit leave
    // the existing file untouched.
    if (file.write(data) != data.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw ToolError(QStringLiteral("Cannot write ") + givenPath + QStringLiteral(": ") + reason);
    }
    if (!file.commit())
        throw ToolError(QStringLiteral("Cannot write ") + givenPath + QStringLiteral(": ") +
                        file.errorString());
}

// The longest prefix of `bytes` that does not end inside a UTF-8 sequence.
qsizetype utf8Boundary(const QByteArray& bytes) {
    qsizetype end = bytes.size();
    qsizetype back = 0;
    // Steps back over at most four continuation bytes (10xxxxxx) to find the lead byte of the last
    // sequence.
    while (end > 0 && back < 4 && (static_cast<uchar>(bytes[end - 1]) & 0xC0) == 0x80) {
        --end;
        ++back;
    }
    // When every byte is a continuation byte, there is no lead byte to judge and nothing is cut.
    if (end == 0)
        return bytes.size();
    const uchar lead = static_cast<uchar>(bytes[end - 1]);
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // Keeps everything when the last sequence is complete, else cuts from its lead byte. "€" is E2
    // 82 AC: ending in E2 82 gives back = 1 and length 3, so both bytes go; ending in E2 82 AC
    // gives back = 2, 3 == 3, so it is kept.
    return length == back + 1 ? bytes.size() : end - 1;
}

// Wraps each tool body so that any std::exception becomes a failure result with its text.
template <typename Work> Json guarded(Work&& work) {
    try {
        return work();
    } catch (const std::exception& error) {
        return toolFailure(exceptionText(error));
    }
}

} // namespace

Json readFile(const WorkspacePaths& paths, const QString& path, qint64 limit) {
    return guarded([&] {
        const QString absolute = paths.safePath(path);
        const QFileInfo info(absolute);
        if (!info.isFile())
            return toolFailure(QStringLiteral("File not found: ") + path);
        const qint64 size = info.size();
        // One byte more than is kept tells whether the file goes on.
        QByteArray bytes = readBytes(absolute, path, std::min(size, limit) + 1);
        const bool cut = bytes.size() > limit;
        if (cut) {
            bytes.truncate(limit);
            // Cutting back to a character boundary keeps decodeUtf8 from failing on a split
            // character. The bytes shown can be up to three fewer than the limit, e.g. 98 of 100,
            // and the message reports that count.
            bytes.truncate(utf8Boundary(bytes));
        }
        Json result = toolSuccess();
        result["path"] = toStd(path);
        result["content"] = toStd(decodeUtf8(bytes, path));
        // "size" is the size on disk, not the length of the content returned.
        result["size"] = size;
        if (cut) {
            result["truncated"] = true;
            result["message"] = toStd(QStringLiteral("File is larger than %1 bytes; only the first %2 bytes "
                                                     "are shown")
                                          .arg(limit)
                                          .arg(bytes.size()));
        }
        return result;
    });
}

Json writeFile(const WorkspacePaths& paths, const QString& path, const QString& content) {
    return guarded([&] {
        const QString absolute = paths.safePath(path);
        // The text is written as UTF-8 with no byte-order mark added; the reported size is read
        // from disk after the write.
        writeBytes(absolute, path, content.toUtf8());
        Json result = toolSuccess();
        result["path"] = toStd(path);
        result["message"] = "File written successfully";
        result["size"] = QFileInfo(absolute).size();
        return result;
    });
}

Json editFile(const WorkspacePaths& paths, const QString& path, const QString& oldText,
              const QString& newText, qint64 limit) {
    return guarded([&] {
        const QString absolute = paths.safePath(path);
        if (!QFileInfo(absolute).isFile())
            return toolFailure(QStringLiteral("File not found: ") + path);
        // One byte more than the limit tells a file that is too large (also one that grew since
        // its size was looked at) without reading all of it.
        const QByteArray bytes = readBytes(absolute, path, limit + 1);
        if (bytes.size() > limit)
            return toolFailure(
                QStringLiteral("File is larger than %1 bytes and cannot be edited: %2").arg(limit).arg(path));
        QString text = decodeUtf8(bytes, path);
        // Only the first occurrence is replaced, matched case-sensitively as exact UTF-16 text.
        const qsizetype at = text.indexOf(oldText);
        if (at < 0)
            return toolFailure(QStringLiteral("Old text not found in file"));
        text.replace(at, oldText.size(), newText);
        // The whole text is written back, and a leading byte-order mark left in by decodeUtf8
        // stays in it.
        writeBytes(absolute, path, text.toUtf8());
        Json result = toolSuccess();
        result["path"] = toStd(path);
        result["message"] = "File edited successfully";
        return result;
    });
}

Json createFile(const WorkspacePaths& paths, const QString& path, const QString& content) {
    return guarded([&] {
        const QString absolute = paths.safePath(path);
        const QFileInfo info(absolute);
        // QFileInfo::exists is false for a link whose target is gone, so isSymLink also counts
        // such a link as an existing file.
        if (info.exists() || info.isSymLink())
            return toolFailure(QStringLiteral("File already exists: ") + path);
        if (!QDir().mkpath(info.absolutePath()))
            throw ToolError(QStringLiteral("Cannot create the folder of ") + path);
        QFile file(absolute);
        // NewOnly: a file that appeared since the check above is never overwritten.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // When opening fails because the file now exists, this is reported as an ordinary
            // failure rather than thrown.
            if (QFileInfo::exists(absolute))
                return toolFailure(QStringLiteral("File already exists: ") + path);
            throw ToolError(QStringLiteral("Cannot create ") + path + QStringLiteral(": ") +
                            file.errorString());
        }
        const QByteArray data = content.toUtf8();
        // A partial file is removed, so that a retry can create it again with NewOnly.
        if (file.write(data) != data.size() || !file.flush()) {
            const QString reason = file.errorString();
            file.close();
            file.remove();
            throw ToolError(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + reason);
        }
        file.close();
        Json result = toolSuccess();
        result["path"] = toStd(path);
        result["message"] = "File created successfully";
        return result;
    });
}

Json deleteFile(const WorkspacePaths& paths, const QString& path) {
    return guarded([&] {
        // The root test uses absolutePath before safePath, so the root is refused whatever
        // safePath would make of it.
        if (paths.isWorkspaceRoot(paths.absolutePath(path)))
            throw ToolError(QStringLiteral("Cannot delete the workspace root folder"));
        // The link itself is what gets deleted, so only the folders above it must be allowed.
        const QString absolute = paths.safePath(path, WorkspacePaths::LastLink::keep);
        const QFileInfo info(absolute);
        if (info.isSymLink() || info.isJunction()) {
            // Never what the link points to; a link whose target is gone is deleted too.
            if (!QFile::remove(absolute))
                throw ToolError(QStringLiteral("Cannot delete ") + path);
        } else if (!info.exists()) {
            return toolFailure(QStringLiteral("Not found: ") + path);
        } else if (info.isDir()) {
            // Links inside the folder are removed as links; their targets stay.
            if (!QDir(absolute).removeRecursively())
                throw ToolError(QStringLiteral("Cannot delete everything in ") + path);
        } else if (!QFile::remove(absolute)) {
            throw ToolError(QStringLiteral("Cannot delete ") + path);
        }
        Json result = toolSuccess();
        result["path"] = toStd(path);
        result["message"] = "Deleted successfully";
        return result;
    });
}

Json createDirectory(const WorkspacePaths& paths, const QString& path) {
    return guarded([&] {
        const QString absolute = paths.safePath(path);
        // mkpath also succeeds when the folder already exists, so repeating the call is not an
        // error.
        if (!QDir().mkpath(absolute))
            throw ToolError(QStringLiteral("Cannot create directory ") + path);
        Json result = toolSuccess();
        result["path"] = toStd(path);
        result["message"] = "Directory created successfully";
        return result;
    });
}

Json getFileInfo(const WorkspacePaths& paths, const QString& path) {
    return guarded([&] {
        const QString absolute = paths.safePath(path);
        const QFileInfo info(absolute);
        if (!info.exists())
            return toolFailure(QStringLiteral("Not found: ") + path);
        Json result = toolSuccess();
        result["path"] = toStd(path);
        // Anything that is not a folder is reported as "file", and only those get an "extension".
        result["type"] = info.isDir() ? "directory" : "file";
        result["size"] = info.size();
        result["modified"] = toStd(toolTimestamp(info.lastModified()));
        result["accessed"] = toStd(toolTimestamp(info.lastRead()));
        if (!info.isDir())
            result["extension"] = toStd(fileExtension(info.fileName()));
        return result;
    });
}

} // namespace quenda
