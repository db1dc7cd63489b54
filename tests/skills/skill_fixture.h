#pragma once

// Real skill folders and real ZIP archives (written with libzip, hostile ones included) for the
// skill tests, under a private home, workspace and temporary folder.

#include "support/run_task.h"
#include "support/scoped_env.h"
#include "support/wait.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <zip.h>

#include <optional>

namespace quenda::test {

struct ZipEntry {
    ZipEntry(QByteArray name, QByteArray data = {}, std::optional<quint32> unixMode = std::nullopt,
             bool dir = false)
        : name(std::move(name)), data(std::move(data)), unixMode(unixMode), dir(dir) {}
    QByteArray name; // raw bytes, written as they are
    QByteArray data;
    std::optional<quint32> unixMode; // st_mode bits, e.g. 0100755, 0120777 (link), 0010644 (fifo)
    bool dir = false;
};

// Writes a ZIP archive with libzip. `patches` replace byte strings in the finished archive (both
// of its name records), for archives libzip itself refuses to write, such as duplicate names.
inline void writeZip(const QString& path, const QList<ZipEntry>& entries,
                     const QList<std::pair<QByteArray, QByteArray>>& patches = {}) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << "libzip error " << error;
    for (const ZipEntry& entry : entries) {
        zip_int64_t index = -1;
        if (entry.dir) {
            index = zip_dir_add(archive, entry.name.constData(), ZIP_FL_ENC_GUESS);
        } else {
            // libzip reads the buffer when the archive is closed; `entries` outlives that.
            zip_source_t* source = zip_source_buffer(archive, entry.data.constData(), entry.data.size(), 0);
            ASSERT_NE(source, nullptr);
            index = zip_file_add(archive, entry.name.constData(), source, ZIP_FL_ENC_GUESS);
        }
        ASSERT_GE(index, 0) << zip_strerror(archive);
        if (entry.unixMode) {
            ASSERT_EQ(
                zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, *entry.unixMode << 16),
                0);
        }
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
    if (patches.isEmpty())
        return;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    for (const auto& [from, to] : patches) {
        ASSERT_EQ(from.size(), to.size());
        bytes.replace(from, to);
    }
    file.seek(0);
    file.write(bytes);
}

inline QByteArray manual(const QString& name, const QString& description) {
    return ("---\nname: " + name + "\ndescription: " + description + "\n---\n\n# " + name + "\n\nSteps.\n")
        .toUtf8();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every entry below a folder (hidden ones included), relative, sorted.
inline QStringList tree(const QString& folder) {
    QStringList out;
    const QDir root(folder);
    std::function<void(const QString&)> walk = [&](const QString& dir) {
        for (const QFileInfo& info :
             QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            out << root.relativeFilePath(info.filePath());
            if (info.isDir() && !info.isSymLink())
                walk(info.filePath());
        }
    };
    walk(folder);
    out.sort();
    return out;
}

// A private home (so ~/.quenda/skills is the test's), workspace and temporary folder.
class SkillFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        home = dir.filePath("home");
        workspace = dir.filePath("workspace");
        temp = dir.filePath("tmp");
        QDir().mkpath(home);
        QDir().mkpath(workspace);
        QDir().mkpath(temp);
        homeEnv.emplace("HOME", QFile::encodeName(home));
        tempEnv.emplace("TMPDIR", QFile::encodeName(temp));
        personal = home + "/.quenda/skills";
        project = workspace + "/.quenda/skills";
    }

    // A skill folder outside the skills folders, ready to import.
    QString sourceSkill(const QString& folder, const QString& name,
                        const QString& description = "Does things.") {
        const QString path = dir.filePath("sources/" + folder);
        writeFile(path + "/SKILL.md", manual(name, description));
        writeFile(path + "/scripts/run.sh", "#!/bin/sh\necho " + name.toUtf8() + "\n");
        return path;
    }

    QTemporaryDir dir;
    QString home, workspace, temp, personal, project;
    std::optional<ScopedEnv> homeEnv, tempEnv;
};

} // namespace quenda::test
