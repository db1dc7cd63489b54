/*
 * Opens a ZIP archive with libzip, checks every entry and then extracts the accepted ones into a
 * fresh temporary folder. checkedEntries reads the entries' names, types, sizes and encryption
 * first, so a bad entry fails the import before any byte is written. unzipSkillPackage then
 * creates the folder and calls extractEntry for each file in archive order, passing one running
 * byte count across all entries. The returned QTemporaryDir owns the folder: if anything throws
 * after it is created, its destructor removes what was already written.
 */
#include "services/skill_package.h"

#include "services/skill_error.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <zip.h>

namespace quenda {

namespace {

// Unix file-type bits, read from the high 16 bits of a Unix-made entry's external attributes.
constexpr quint32 kTypeMask = 0170000;
constexpr quint32 kTypeLink = 0120000;
constexpr quint32 kTypeFile = 0100000;
constexpr quint32 kTypeDir = 0040000;
// The DOS attribute bit that marks a reparse point, which is how Windows tools record a link.
constexpr quint32 kDosReparsePoint = 0x400;

const QString kIllegalPath = QStringLiteral("压缩包包含非法路径");
const QString kUnreadable = QStringLiteral("导入失败：不支持的文件格式或文件已损坏。");

// Whole megabytes, rounded down, for the limit messages; for example 200 MiB gives "200".
QString megabytes(qint64 bytes) {
    return QString::number(bytes / (1024 * 1024));
}

// zip_discard closes the archive without writing anything back to it, which fits an archive opened
// read-only.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryFile = std::unique_ptr<zip_file_t, EntryCloser>;

// True when the whole NUL-terminated name decodes as UTF-8 with no error.
bool isValidUtf8(const char* bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes)); // decodes only when converted
    Q_UNUSED(text);
    return !decoder.hasError();
}

// The entry's name as text. Names that are not UTF-8 come from tools that write the system's code
// page; on Chinese systems that is GBK, so GB18030 is tried before the ZIP default (CP437).
QString entryName(zip_t* archive, zip_uint64_t index) {
    // The raw bytes are tried as UTF-8 first. If a GB18030 decoder exists and decodes them
    // cleanly, that result is used. Otherwise libzip's own guess is used. A null name gives "",
    // which the caller rejects.
    const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (!raw)
        return {};
    if (isValidUtf8(raw))
        return QString::fromUtf8(raw);
    QStringDecoder gb("GB18030", QStringDecoder::Flag::Stateless);
    if (gb.isValid()) {
        QString text = gb.decode(QByteArrayView(raw));
        if (!gb.hasError() && !text.contains(QChar::ReplacementCharacter))
            return text;
    }
    const char* guessed = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
    return guessed ? QString::fromUtf8(guessed) : QString();
}

// One accepted entry. Only entries with a non-empty relative path are kept, and each relative path
// appears at most once.
struct Entry {
    zip_uint64_t index = 0;
    QString name;     // as written in the archive
    QString relative; // checked relative path
    bool isDir = false;
    bool executable = false;
    qint64 size = 0;
};

// Reads and checks every entry; nothing is written until all of them passed.
QList<Entry> checkedEntries(zip_t* archive, const SkillPackageLimits& limits) {
    // A negative count means the archive's directory could not be read.
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        throw SkillError(kUnreadable);
    if (count > limits.maxEntries)
        throw SkillError(QStringLiteral("导入失败：压缩包条目过多（超过 %1 个）。").arg(limits.maxEntries));
    QList<Entry> entries;
    QSet<QString> seen;
    qint64 total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        Entry entry;
        entry.index = i;
        entry.name = entryName(archive, i);
        if (entry.name.isEmpty())
            throw SkillError(kIllegalPath);
        entry.relative = skillPackageEntryPath(entry.name);
        // A trailing slash or backslash marks a folder. A Unix directory mode below also sets
        // this.
        entry.isDir = entry.name.endsWith(QLatin1Char('/')) || entry.name.endsWith(QLatin1Char('\\'));

        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, i, 0, &system, &attributes) == 0) {
            if (system == ZIP_OPSYS_UNIX) {
                // For Unix entries, the high half of the attributes holds st_mode. Type 0 (no type
                // recorded) is accepted and treated as a plain file.
                const quint32 mode = attributes >> 16;
                const quint32 type = mode & kTypeMask;
                if (type == kTypeLink)
                    throw SkillError(QStringLiteral("导入失败：压缩包包含符号链接：") + entry.name);
                if (type != 0 && type != kTypeFile && type != kTypeDir)
                    throw SkillError(QStringLiteral("导入失败：压缩包包含特殊文件：") + entry.name);
                if (type == kTypeDir)
                    entry.isDir = true;
                // Only the owner's execute bit (0100) is carried over, and only for files.
                entry.executable = !entry.isDir && (mode & 0100);
            } else if (attributes & kDosReparsePoint) {
                throw SkillError(QStringLiteral("导入失败：压缩包包含符号链接：") + entry.name);
            }
        }

        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, i, 0, &stat) != 0)
            throw SkillError(kUnreadable);
        // Any entry that uses encryption fails the whole archive.
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            throw SkillError(QStringLiteral("导入失败：压缩包已加密，无法导入。"));
        if (stat.valid & ZIP_STAT_SIZE) {
            // The declared size is capped at half the largest qint64. The running total is at most
            // the limit before each addition, so adding one capped size cannot overflow before the
            // check throws.
            entry.size = static_cast<qint64>(
                std::min<zip_uint64_t>(stat.size, std::numeric_limits<qint64>::max() / 2));
            total += entry.size;
            if (total > limits.maxTotalBytes)
                throw SkillError(QStringLiteral("导入失败：压缩包解压后超过 %1 MB。")
                                     .arg(megabytes(limits.maxTotalBytes)));
        }
        // An entry whose path reduces to "" (for example "./") is the root. It is allowed only as
        // a folder and is neither kept nor counted as a duplicate.
        if (entry.relative.isEmpty()) {
            if (!entry.isDir)
                throw SkillError(kIllegalPath);
            continue; // the root itself
        }
        // Duplicates are compared after normalisation, so "a\\b" and "a/./b" clash.
        if (seen.contains(entry.relative))
            throw SkillError(QStringLiteral("导入失败：压缩包包含重复的条目：") + entry.relative);
        seen.insert(entry.relative);
        entries.append(std::move(entry));
    }
    return entries;
}

// `written` carries on from earlier entries, so the limit applies to the whole extraction and not
// to each file.
void extractEntry(zip_t* archive, const Entry& entry, const QString& target, qint64& written,
                  const SkillPackageLimits& limits) {
    EntryFile in(zip_fopen_index(archive, entry.index, 0));
    if (!in)
        throw SkillError(QStringLiteral("导入失败：无法读取压缩包条目 ") + entry.relative +
                         QStringLiteral("：") + QString::fromUtf8(zip_strerror(archive)));
    QFile out(target);
    // NewOnly refuses a target that already exists, so no entry can overwrite a file that an
    // earlier entry produced.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw SkillError(QStringLiteral("导入失败：无法写入 ") + entry.relative + QStringLiteral("：") +
                         out.errorString());
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
        if (n < 0)
            throw SkillError(QStringLiteral("导入失败：压缩包已损坏（") + entry.relative +
                             QStringLiteral("：") + QString::fromUtf8(zip_file_strerror(in.get())) +
                             QStringLiteral("）。"));
        if (n == 0)
            break;
        written += n;
        // The sizes in the archive's directory may lie; the bytes actually written count.
        if (written > limits.maxTotalBytes)
            throw SkillError(
                QStringLiteral("导入失败：压缩包解压后超过 %1 MB。").arg(megabytes(limits.maxTotalBytes)));
        // The limit is checked before the chunk is written, so at most one chunk beyond the limit
        // is ever read and none is written.
        if (out.write(buffer.constData(), n) != n)
            throw SkillError(QStringLiteral("导入失败：无法写入 ") + entry.relative + QStringLiteral("：") +
                             out.errorString());
    }
    if (!out.flush())
        throw SkillError(QStringLiteral("导入失败：无法写入 ") + entry.relative + QStringLiteral("：") +
                         out.errorString());
    // Adds the owner and user execute bits on top of whatever permissions the new file already
    // has.
    if (entry.executable)
        out.setPermissions(out.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

} // namespace

bool isZipContainer(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = in.read(4);
    if (head.size() != 4)
        return false;
    // Matches the "PK" signature followed by one of the ZIP record markers. The extension is never
    // looked at.
    const auto b = [&](int i) { return static_cast<unsigned char>(head[i]); };
    return b(0) == 0x50 && b(1) == 0x4B && (b(2) == 3 || b(2) == 5 || b(2) == 7) &&
           (b(3) == 4 || b(3) == 6 || b(3) == 8);
}

// Example: "a\\./b/" becomes "a/b/", then the segments "a", ".", "b" and "" are split out. The dot
// and empty segments are dropped, giving "a/b".
QString skillPackageEntryPath(const QString& name) {
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A leading slash is an absolute name. After backslashes are converted, this also catches
    // "\\x" and "\\\\server\\share".
    if (path.startsWith(QLatin1Char('/')))
        throw SkillError(kIllegalPath);
    QStringList kept;
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String("."))
            continue;
        bool dotsAndSpaces = true;
        for (QChar c : segment) {
            // Control characters, DEL and ':' are refused. ':' rules out drive letters such as
            // "C:x" and alternate data streams.
            if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char(':'))
                throw SkillError(kIllegalPath);
            if (c != QLatin1Char('.') && c != QLatin1Char(' '))
                dotsAndSpaces = false;
        }
        // "..", and the forms Windows reads as ".." after trimming dots and spaces.
        if (dotsAndSpaces)
            throw SkillError(kIllegalPath);
        kept.append(segment);
    }
    return kept.join(QLatin1Char('/'));
}

std::unique_ptr<QTemporaryDir> unzipSkillPackage(const QString& file, const SkillPackageLimits& limits) {
    int error = 0;
    // Opening with ZIP_RDONLY together with the discard-on-close deleter guarantees the source
    // archive is never modified.
    Archive archive(zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error));
    if (!archive) {
        qDebug().noquote() << "[SkillImport] cannot open archive, libzip error" << error;
        throw SkillError(kUnreadable);
    }
    // Every check runs before the temporary folder exists. A rejected archive therefore leaves
    // nothing on disk.
    const QList<Entry> entries = checkedEntries(archive.get(), limits);

    // The millisecond time plus the random XXXXX template makes the folder name unique.
    const QString prefix = QDir::tempPath() + QStringLiteral("/zo_dozad_skill_import_") +
                           QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral("_XXXXXX");
    auto folder = std::make_unique<QTemporaryDir>(prefix);
    if (!folder->isValid())
        throw SkillError(QStringLiteral("导入失败：无法创建临时目录：") + folder->errorString());
    const QString root = QDir::cleanPath(folder->path());
    QDir rootDir(root);
    qint64 written = 0;
    for (const Entry& entry : entries) {
        // The check on the cleaned target is a second guard on top of skillPackageEntryPath. Root
        // entries were dropped earlier, so a valid target is always strictly below root.
        const QString target = QDir::cleanPath(rootDir.filePath(entry.relative));
        if (!target.startsWith(root + QLatin1Char('/')))
            throw SkillError(QStringLiteral("压缩包路径穿越"));
        if (entry.isDir) {
            if (!QDir().mkpath(target))
                throw SkillError(QStringLiteral("导入失败：无法创建目录 ") + entry.relative);
            continue;
        }
        // Parent folders are created even when the archive has no entry for them.
        const QString parent = QFileInfo(target).path();
        if (!QDir().mkpath(parent))
            throw SkillError(QStringLiteral("导入失败：无法创建目录 ") + QFileInfo(entry.relative).path());
        extractEntry(archive.get(), entry, target, written, limits);
    }
    qDebug().noquote() << "[SkillImport] extracted" << entries.size() << "entries," << written << "bytes";
    return folder;
}

} // namespace quenda
