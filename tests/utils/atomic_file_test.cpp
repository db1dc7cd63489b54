/*
 * Checks the atomic file helpers. writeFileAtomically creates missing folders, replaces the old
 * content and leaves no temporary file behind. Failed reads and writes throw std::runtime_error.
 * keepUnreadableFileAside moves a file to a new name. writeOwnerOnlyFileAtomically strips group
 * and other permission bits, including from a file that had them before.
 */
#include "utils/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quenda;

TEST(AtomicFile, WritesCreatesFoldersAndReplaces) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a/b/c.json");
    writeFileAtomically(path, "one");
    writeFileAtomically(path, "two");
    EXPECT_EQ(readWholeFile(path), QByteArray("two"));
    // No temporary files are left behind.
    EXPECT_EQ(QDir(dir.filePath("a/b")).entryList(QDir::Files), QStringList{"c.json"});
}

// Reading a file that is not there throws, and so does writing where a folder already takes the
// path.
TEST(AtomicFile, FailuresThrow) {
    QTemporaryDir dir;
    EXPECT_THROW(readWholeFile(dir.filePath("missing")), std::runtime_error);
    // A folder stands where the file should go.
    QDir(dir.path()).mkpath("taken");
    EXPECT_THROW(writeFileAtomically(dir.filePath("taken"), "x"), std::runtime_error);
}

TEST(AtomicFile, UnreadableFileIsKeptAside) {
    QTemporaryDir dir;
    const QString path = dir.filePath("models_config.dat");
    writeFileAtomically(path, "garbage");
    // The file is renamed to path + ".unreadable-" plus a suffix, and the new path is returned. A
    // missing file yields an empty string and is not an error.
    const QString aside = keepUnreadableFileAside(path);
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_TRUE(aside.startsWith(path + ".unreadable-"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(readWholeFile(aside), QByteArray("garbage"));
    EXPECT_EQ(keepUnreadableFileAside(dir.filePath("none")), QString());
}

TEST(AtomicFile, OwnerOnlyFilesStayOwnerOnly) {
    QTemporaryDir dir;
    const QString path = dir.filePath("secret.json");
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // In Qt, 0x0077 is the read, write and execute flags of group and others. Masking with it
    // together with the owner bits shows that nothing but owner read and write is set.
    const auto groupAndOthers = QFileDevice::Permissions(0x0077);
    writeOwnerOnlyFileAtomically(path, "one");
    EXPECT_EQ(QFile(path).permissions() & (ownerOnly | groupAndOthers), ownerOnly);
    // Replacing a file that others could read makes it owner-only too.
    QFile::setPermissions(path, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    writeOwnerOnlyFileAtomically(path, "two");
    EXPECT_EQ(QFile(path).permissions() & (ownerOnly | groupAndOthers), ownerOnly);
    EXPECT_EQ(readWholeFile(path), QByteArray("two"));
}
