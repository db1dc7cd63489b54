/*
 * Wraps QSaveFile for whole-file writes that take effect by rename, optionally with owner-only
 * permissions, and adds a whole-file read and the renaming of unreadable files out of the way;
 * every failure is a std::runtime_error naming the path and reason.
 */
#include "utils/atomic_file.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace quenda {

namespace {

void writeAtomically(const QString& path, const QByteArray& data, bool ownerOnly) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw std::runtime_error("cannot create folder " + info.absolutePath().toStdString());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    // Set on the temporary file before any byte is written, so the committed file never had wider
    // permissions.
    if (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        throw std::runtime_error("cannot restrict the permissions of " + path.toStdString());
    }
    // A short write cancels the temporary file, leaving any existing file at the path untouched.
    if (file.write(data) != data.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + reason.toStdString());
    }
    // commit performs the rename; until then the old file stays in place.
    if (!file.commit())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
}

} // namespace

void writeFileAtomically(const QString& path, const QByteArray& data) {
    writeAtomically(path, data, false);
}

void writeOwnerOnlyFileAtomically(const QString& path, const QByteArray& data) {
    writeAtomically(path, data, true);
}

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    return file.readAll();
}

QString keepUnreadableFileAside(const QString& path) {
    // Nothing to move: returns "" just as for a failed move.
    if (!QFileInfo::exists(path)) return {};
    // Millisecond stamp, so two files put aside within the same second get distinct names.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString aside = path + QStringLiteral(".unreadable-") + stamp;
    if (!QFile::rename(path, aside)) {
        qWarning().noquote() << "[Store] cannot move unreadable file aside:" << path;
        return {};
    }
    qWarning().noquote() << "[Store] kept unreadable file as" << aside;
    return aside;
}

} // namespace quenda
