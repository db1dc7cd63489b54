// Reading skill packages: what counts as a ZIP container, which entry names are refused, and what
// an extraction writes.
#include "skills/skill_fixture.h"

#include "services/skill_error.h"
#include "services/skill_package.h"

#include <QFileInfo>
#include <QtEndian>

using namespace quenda;
using namespace quenda::test;

namespace {

// Runs the action and returns the message of any SkillError it throws, or an empty string if it
// returns normally; exceptions of any other type propagate to the test.
QString refusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const SkillError& error) {
        return error.message();
    }
    return {};
}

} // namespace

// "PK" followed by 03 04, 05 06, 07 08 or 03 06 counts as a container, and anything else does not,
// including files shorter than four bytes, missing files and folders. The bytes after the fourth
// (18 zeros, or "rest") do not affect the result.
TEST(SkillPackage, ContainersAreRecognisedByTheirFirstFourBytes) {
    QTemporaryDir dir;
    const QString zip = dir.filePath("real.skill");
    writeZip(zip, {{"SKILL.md", manual("a", "b")}});
    struct Case {
        const char* label;
        QByteArray bytes;
        bool container;
    } cases[] = {
        {"empty archive", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'), true},
        {"spanned archive", QByteArray("PK\x07\x08rest"), true},
        {"third byte 3, fourth 6", QByteArray("PK\x03\x06"), true},
        {"fourth byte 5", QByteArray("PK\x03\x05"), false},
        {"text named .zip", "hello, world", false},
        {"three bytes", "PK\x03", false},
        {"empty file", "", false},
    };
    EXPECT_TRUE(isZipContainer(zip));
    EXPECT_FALSE(isZipContainer(dir.filePath("missing.zip")));
    EXPECT_FALSE(isZipContainer(dir.path())); // a folder cannot be read as a file
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = dir.filePath(QString::fromUtf8(c.label) + ".zip");
        writeFile(file, c.bytes);
        EXPECT_EQ(isZipContainer(file), c.container);
    }
}

// The expected normalisation turns backslashes into slashes, drops "." segments, repeated slashes
// and a trailing slash, and maps "./" to an empty path. "notes..md" passes because ".." counts
// only as a whole segment. Every refused form, whether it has "..", a leading slash, a UNC prefix,
// a drive letter, a colon, a segment of dots or ending in a space, or a line break, gets the same
// message.
TEST(SkillPackage, EntryNamesThatCouldLeaveTheFolderAreRefused) {
    const struct {
        const char* name;
        const char* path; // nullptr: refused as an illegal path
    } cases[] = {
        {"SKILL.md", "SKILL.md"},
        {"pdf/scripts/run.py", "pdf/scripts/run.py"},
        {"./pdf//scripts/./run.py", "pdf/scripts/run.py"},
        {"pdf\\scripts\\run.py", "pdf/scripts/run.py"},
        {"pdf/", "pdf"},
        {"./", ""},
        {"notes..md", "notes..md"},
        {"../evil.sh", nullptr},
        {"pdf/../../evil.sh", nullptr},
        {"..\\evil.sh", nullptr},
        {"pdf\\..\\..\\evil.sh", nullptr},
        {"/etc/cron.d/evil", nullptr},
        {"\\\\server\\share\\evil", nullptr},
        {"C:/Windows/evil.dll", nullptr},
        {"C:evil.dll", nullptr},
        {"pdf/file.txt:stream", nullptr},
        {"pdf/.. /evil", nullptr},
        {"pdf/.../evil", nullptr},
        {"pdf/line\nbreak", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path) {
            EXPECT_EQ(skillPackageEntryPath(QString::fromUtf8(c.name)), QString::fromUtf8(c.path));
        } else {
            EXPECT_EQ(refusal([&] { skillPackageEntryPath(QString::fromUtf8(c.name)); }),
                      "压缩包包含非法路径");
        }
    }
}

TEST(SkillPackage, ExtractsFoldersFilesAndTheExecutableBitIntoAPrivateTemporaryFolder) {
    QTemporaryDir dir;
    ScopedEnv tmp("TMPDIR", QFile::encodeName(dir.filePath("tmp")));
    QDir().mkpath(dir.filePath("tmp"));
    const QString zip = dir.filePath("pdf.zip");
    const QByteArray binary =
        QByteArray::fromHex("00ff10ee7f80") + QByteArray(70'000, 'z'); // spans read chunks
    writeZip(zip, {{"pdf/", {}, std::nullopt, true},
                   {"pdf/SKILL.md", manual("pdf", "Reads PDF.")},
                   {"pdf/scripts/fill.sh", "#!/bin/sh\necho ok\n", 0100755},
                   {"pdf/data/blob.bin", binary, 0100644},
                   {"pdf\\windows\\style.txt", "backslashes"},
                   // GBK bytes of 参考.md, as Chinese Windows tools write them without the UTF-8 flag
                   {"pdf/\xB2\xCE\xBF\xBC.md", "gbk name"},
                   {"pdf/\xFF\xFE.txt", "neither UTF-8 nor GBK"}});
    QString root;
    {
        // The returned QTemporaryDir owns the extraction; the path is copied into `root` so it can
        // still be checked after the owner is destroyed.
        const std::unique_ptr<QTemporaryDir> out = unzipSkillPackage(zip);
        root = out->path();
        EXPECT_EQ(QFileInfo(root).path(), dir.filePath("tmp"));
        EXPECT_TRUE(QFileInfo(root).fileName().startsWith("zo_dozad_skill_import_"));
        EXPECT_EQ(readFile(root + "/pdf/data/blob.bin"), binary);
        EXPECT_EQ(readFile(root + "/pdf/windows/style.txt"), "backslashes");
        // The undecoded GBK bytes must become the UTF-8 name 参考.md on disk; the tree is printed on
        // failure to show what name was written instead.
        EXPECT_EQ(readFile(root + "/pdf/参考.md"), "gbk name") << tree(root).join(", ").toStdString();
        EXPECT_TRUE(QFileInfo(root + "/pdf/scripts/fill.sh").isExecutable());
        EXPECT_FALSE(QFileInfo(root + "/pdf/data/blob.bin").isExecutable());
        // Ten entries: pdf, its SKILL.md, the scripts, data and windows folders, their three
        // files, 参考.md, and one entry for the name that is neither UTF-8 nor GBK, which must still
        // be extracted under some name.
        EXPECT_EQ(tree(root).size(), 10) << tree(root).join(", ").toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(root)); // gone with its owner
}

// Writes a real archive, then patches big.bin's declared size down to 10 bytes, so the only way to
// notice is to count the bytes actually produced.
TEST(SkillPackage, SizesThatLieAreCaughtWhileExtracting) {
    QTemporaryDir dir;
    ScopedEnv tmp("TMPDIR", QFile::encodeName(dir.path()));
    const QString zip = dir.filePath("liar.zip");
    // 3 MB of zeros whose directory records claim 10 bytes: the 32-bit sizes are patched.
    const QByteArray zeros(3 * 1024 * 1024, '\0');
    writeZip(zip, {{"SKILL.md", manual("liar", "x")}, {"big.bin", zeros}});
    QFile file(zip);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    QByteArray real(4, '\0');
    // 3 * 1024 * 1024 = 3145728 is written as four little-endian bytes; asserting exactly two
    // matches ensures the replacement hits the two uncompressed-size fields and nothing else in
    // the archive.
    qToLittleEndian<quint32>(zeros.size(), real.data());
    QByteArray fake(4, '\0');
    qToLittleEndian<quint32>(10, fake.data());
    ASSERT_EQ(bytes.count(real), 2); // local header and central directory
    bytes.replace(real, fake);
    file.seek(0);
    file.write(bytes);
    file.close();

    // Only a non-empty refusal message is required, not a particular wording.
    const QString message = refusal([&] { unzipSkillPackage(zip, {1024 * 1024, 100}); });
    EXPECT_FALSE(message.isEmpty());
    // TMPDIR points at `dir`, so finding only the archive there shows the half-written extraction
    // folder was removed when the error was thrown.
    EXPECT_EQ(tree(dir.path()), QStringList{"liar.zip"}); // the partial extraction is gone
}
