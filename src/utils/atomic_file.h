#pragma once

#include <QByteArray>
#include <QString>

namespace quenda {

// Writes the whole file through a temporary file and an atomic rename, creating missing parent
// folders: a crash mid-write leaves either the old file or the new one, never a truncated one.
// Throws std::runtime_error with the reason when the write fails.
void writeFileAtomically(const QString& path, const QByteArray& data);

// The same for a file that only its owner may read or write (permissions 0600 from the first
// byte on): secrets, and exports that hold them.
void writeOwnerOnlyFileAtomically(const QString& path, const QByteArray& data);

// Reads the whole file; throws std::runtime_error when it cannot be opened or read.
QByteArray readWholeFile(const QString& path);

// Moves a file that could not be read out of the way, to "<name>.unreadable-<local time>", so that
// the next save cannot destroy it. Returns the new path, or "" when the file could not be moved.
QString keepUnreadableFileAside(const QString& path);

} // namespace quenda
