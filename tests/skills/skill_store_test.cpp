// The skill store end to end: scanning the personal and project folders, installing from folders
// and packages (hostile ones included), the switches in skills_config.json, deleting, and the
// catalogue of the enabled skills.
#include "skills/skill_fixture.h"

#include "controllers/skill_provider.h"
#include "utils/skill_manifest_parser.h"

#include <QFileInfo>

#include <qcoro/qcorotask.h>

#include <sys/stat.h>

using namespace quenda;
using namespace quenda::test;

namespace {

// Each test gets a fresh SkillProvider whose switch file lives under app/ in the private folder,
// while HOME from the base fixture makes the personal skills folder private too.
class SkillStore : public SkillFixture {
protected:
    void SetUp() override {
        SkillFixture::SetUp();
        configPath = dir.filePath("app/skills_config.json");
        provider = std::make_unique<SkillProvider>(configPath);
    }

    // Blocks until the provider's asynchronous load has finished.
    void load() { QCoro::waitFor(provider->loadSkills()); }

    QString importFolder(const QString& folder,
                         SkillConflictStrategy strategy = SkillConflictStrategy::cancel,
                         SkillInstallScope scope = SkillInstallScope::global) {
        // Runs the import to completion and returns its success message; a refusal arrives as a
        // SkillError, which failure() below catches.
        return run(provider->importSkillFromFolder(folder, scope, strategy));
    }
    QString importZip(const QString& file, SkillConflictStrategy strategy = SkillConflictStrategy::cancel,
                      SkillInstallScope scope = SkillInstallScope::global) {
        return run(provider->importSkillFromZip(file, scope, strategy));
    }
    // The message of the SkillError the import raises ("" when it succeeds).
    template <typename F> QString failure(F&& action) {
        try {
            action();
        } catch (const SkillError& error) {
            // Every refusal is also checked for the form of what(): "Exception: " followed by the
            // message.
            EXPECT_EQ(QString::fromUtf8(error.what()), "Exception: " + error.message());
            return error.message();
        }
        return {};
    }

    QStringList names() const {
        QStringList out;
        for (const SkillMeta& skill : provider->skills())
            out << skill.name;
        return out;
    }
    // Reads disabled_skills from the JSON file on disk, so the tests check what was saved rather
    // than the provider's memory.
    QStringList disabledOnDisk() const {
        const Json root = Json::parse(readFile(configPath).toStdString());
        QStringList out;
        for (const Json& name : root["disabled_skills"])
            out << toQ(name.get<std::string>());
        return out;
    }

    QString configPath;
    std::unique_ptr<SkillProvider> provider;
};

} // namespace

// Expected: skills sorted by name with trimmed descriptions; a project skill replaces a personal
// one of the same name; hidden folders, loose files and folders without SKILL.md are ignored;
// unreadable or conflicting manuals are listed as broken with a reason.
TEST_F(SkillStore, ScansPersonalAndProjectFoldersAndListsBrokenManualsWithTheirReason) {
    writeFile(personal + "/alpha/SKILL.md", manual("alpha", "  First.  "));
    writeFile(personal + "/pdf/SKILL.md", manual("pdf", "Personal PDF."));
    writeFile(personal + "/zeta/SKILL.md", manual("zeta", "Last."));
    writeFile(personal + "/big/SKILL.md", manual("big", "x") + QByteArray(1024 * 1024, '#'));
    writeFile(personal + "/latin1/SKILL.md", "name: caf\xE9\n");
    writeFile(personal + "/copy-of-alpha/SKILL.md", manual("alpha", "Same name, same folder."));
    writeFile(personal + "/notes/README.md", "not a skill");          // no manual: not listed at all
    writeFile(personal + "/.hidden/SKILL.md", manual("hidden", "x")); // hidden folders are not skills
    writeFile(personal + "/loose.md", "a file, not a folder");
    writeFile(project + "/pdf/SKILL.md", manual("pdf", "Project PDF."));
    writeFile(project + "/nameless/SKILL.md", "---\ndescription: no name\n---\n");

    EXPECT_FALSE(provider->isLoaded());
    int changed = 0;
    // updateWorkspacePath must start a reload by itself, which the test sees as the first changed
    // signal.
    QObject::connect(provider.get(), &SkillProvider::changed, [&] { ++changed; });
    provider->updateWorkspacePath(workspace);
    ASSERT_TRUE(waitUntil([&] { return changed == 1; }));
    ASSERT_TRUE(provider->isLoaded());

    // The project's pdf takes the personal one's place.
    EXPECT_EQ(names(), (QStringList{"alpha", "pdf", "zeta"}));
    // Index 1 because the names are sorted: alpha, pdf, zeta.
    const SkillMeta pdf = provider->skills()[1];
    EXPECT_EQ(pdf.level, SkillLevel::project);
    EXPECT_EQ(pdf.description, "Project PDF.");
    EXPECT_EQ(pdf.path, project + "/pdf");
    EXPECT_EQ(provider->skills()[0].description, "First.");

    QStringList broken;
    for (const BrokenSkill& b : provider->brokenSkills())
        broken << b.folderName + ": " + b.reason;
    // Broken entries come in folder-name order. Of the two folders declaring "alpha", the folder
    // named alpha keeps the skill and copy-of-alpha is listed with a reason that names alpha's
    // folder.
    EXPECT_EQ(broken,
              (QStringList{"big: SKILL.md 超过 1 MB",
                           "copy-of-alpha: 与 " + personal + "/alpha 中的技能同名（alpha）",
                           "latin1: SKILL.md must be UTF-8 encoded", "nameless: SKILL.md 的头部缺少 name"}));

    // Without a workspace only the personal skills remain.
    provider->updateWorkspacePath("");
    // Clearing the workspace must mark the provider unloaded at once; the reload that follows is
    // the second changed signal.
    EXPECT_FALSE(provider->isLoaded());
    ASSERT_TRUE(waitUntil([&] { return changed == 2; }));
    EXPECT_EQ(provider->skills()[1].level, SkillLevel::personal);
    EXPECT_EQ(provider->skills()[1].description, "Personal PDF.");
}

TEST_F(SkillStore, ANewInstallStartsOffAndTheCatalogueListsOnlyEnabledSkills) {
    const QString source = sourceSkill("pdf-src", "pdf", "Reads PDF files.");
    load();
    EXPECT_EQ(provider->skillCatalogText(), "");

    // A first install is off by default, and that is recorded in disabled_skills on disk as well
    // as in memory.
    EXPECT_EQ(importFolder(source), "已安装：pdf（默认已关闭，可在列表中开启）");
    EXPECT_EQ(names(), QStringList{"pdf"});
    EXPECT_FALSE(provider->isEnabled("pdf"));
    EXPECT_EQ(disabledOnDisk(), QStringList{"pdf"});
    EXPECT_EQ(provider->skillCatalogText(), ""); // off skills are not offered
    // The scripts are copied byte for byte into the personal folder under the skill's name.
    EXPECT_EQ(readFile(personal + "/pdf/scripts/run.sh"), readFile(source + "/scripts/run.sh"));

    provider->toggleSkill("pdf");
    EXPECT_TRUE(provider->isEnabled("pdf"));
    EXPECT_EQ(disabledOnDisk(), QStringList{});
    EXPECT_TRUE(provider->skillCatalogText().endsWith("- **pdf**: Reads PDF files.\n  Path: " + personal +
                                                      "/pdf/SKILL.md\n"));

    // A fresh controller reads the switch back.
    SkillProvider again(configPath);
    QCoro::waitFor(again.loadSkills());
    EXPECT_TRUE(again.isEnabled("pdf"));

    // Re-installing over it replaces the folder and keeps the switch; the message says so.
    writeFile(source + "/SKILL.md", manual("pdf", "Reads PDF files, better."));
    QFile::remove(source + "/scripts/run.sh");
    // Overwrite replaces the folder, keeps the existing on switch, and returns a message different
    // from a first install.
    EXPECT_EQ(importFolder(source, SkillConflictStrategy::overwrite), "已更新：pdf（已保留原开关状态）");
    EXPECT_TRUE(provider->isEnabled("pdf"));
    EXPECT_EQ(provider->skills()[0].description, "Reads PDF files, better.");
    EXPECT_FALSE(QFileInfo::exists(personal + "/pdf/scripts/run.sh")); // replaced, not merged
    // Only the new version's files remain; the removed run.sh was not carried over.
    EXPECT_EQ(tree(personal), (QStringList{"pdf", "pdf/SKILL.md", "pdf/scripts"}));
}

TEST_F(SkillStore, ConflictsAreCancelledOrRenamedConsistently) {
    const QString source = sourceSkill("src", "pdf");
    load();
    importFolder(source);
    provider->toggleSkill("pdf"); // on

    // Cancel refuses with a fixed message and leaves the installed folder exactly as it was.
    EXPECT_EQ(failure([&] { importFolder(source, SkillConflictStrategy::cancel); }), "已取消");
    EXPECT_EQ(tree(personal), (QStringList{"pdf", "pdf/SKILL.md", "pdf/scripts", "pdf/scripts/run.sh"}));

    // Rename takes the first free " (n)" suffix starting at 2, and applies it to the folder, the
    // listed name and the name inside the installed SKILL.md alike.
    EXPECT_EQ(importFolder(source, SkillConflictStrategy::rename),
              "已安装：pdf (2)（默认已关闭，可在列表中开启）");
    EXPECT_EQ(importFolder(source, SkillConflictStrategy::rename),
              "已安装：pdf (3)（默认已关闭，可在列表中开启）");
    // Folder, listed name and switch agree, and the original keeps its own switch.
    EXPECT_EQ(names(), (QStringList{"pdf", "pdf (2)", "pdf (3)"}));
    EXPECT_EQ(provider->skills()[1].path, personal + "/pdf (2)");
    EXPECT_EQ(SkillManifestParser::instance().parseFromSkillDir(personal + "/pdf (3)")->name, "pdf (3)");
    EXPECT_TRUE(provider->isEnabled("pdf"));
    EXPECT_FALSE(provider->isEnabled("pdf (2)"));
    provider->toggleSkill("pdf (2)");
    EXPECT_TRUE(provider->skillCatalogText().contains("- **pdf (2)**: Does things.\n  Path: " + personal +
                                                      "/pdf (2)/SKILL.md\n"));
    EXPECT_FALSE(provider->skillCatalogText().contains("pdf (3)"));
    EXPECT_EQ(readFile(source + "/SKILL.md"), manual("pdf", "Does things.")); // the source is untouched
}

TEST_F(SkillStore, AFailedReplacementLeavesTheOldSkillAsItWas) {
    const QString source = sourceSkill("src", "pdf", "Old.");
    load();
    importFolder(source);
    const QStringList before = tree(personal);

    // The new version holds a link (and, in a second attempt, a named pipe) deep inside.
    writeFile(source + "/SKILL.md", manual("pdf", "New."));
    writeFile(source + "/z/later.txt", "copied after the scripts");
    // The link sits in z/, which the comment above notes is copied after scripts/, so a partial
    // copy would already exist when the link is found; the tree must still be unchanged
    // afterwards.
    ASSERT_TRUE(QFile::link("/etc/passwd", source + "/z/passwd"));
    EXPECT_EQ(failure([&] { importFolder(source, SkillConflictStrategy::overwrite); }),
              "不支持包含 symlink 的技能目录");
    EXPECT_EQ(tree(personal), before); // no half copy, no backup left behind
    EXPECT_EQ(provider->skills()[0].description, "Old.");

    QFile::remove(source + "/z/passwd");
    // mkfifo must succeed so that the second attempt really meets a named pipe.
    ASSERT_EQ(::mkfifo(QFile::encodeName(source + "/z/pipe").constData(), 0600), 0);
    EXPECT_TRUE(failure([&] {
                    importFolder(source, SkillConflictStrategy::overwrite);
                }).startsWith("不支持包含特殊文件的技能目录"));
    EXPECT_EQ(tree(personal), before);

    // The same refusals for a first install leave nothing at all.
    QFile::remove(source + "/z/pipe");
    ASSERT_TRUE(QFile::link("/etc", source + "/etc-link"));
    // Rename would install under a new folder, so this checks that a refused first install also
    // creates nothing.
    EXPECT_EQ(failure([&] { importFolder(source, SkillConflictStrategy::rename); }),
              "不支持包含 symlink 的技能目录");
    EXPECT_EQ(tree(personal), before);
}

TEST_F(SkillStore, FoldersThatAreNotSkillsOrNamesThatAreNotFolderNamesAreRefused) {
    load();
    writeFile(dir.filePath("plain/README.md"), "no manual");
    EXPECT_EQ(failure([&] { importFolder(dir.filePath("plain")); }),
              "导入失败：所选文件夹不是标准 Skill 目录（未能从 SKILL.md 解析出 name/description）。");
    writeFile(dir.filePath("broken/SKILL.md"), "---\ndescription: no name\n---\n");
    EXPECT_FALSE(failure([&] { importFolder(dir.filePath("broken")); }).isEmpty());

    // Each name contains a separator, "..", a drive colon, a trailing dot or a "?", and each must
    // be refused before anything is written under home.
    for (const QString& name : {QString("../escape"), QString("a/b"), QString("..\\up"), QString("C:evil"),
                                QString("dots."), QString("what?")}) {
        SCOPED_TRACE(name.toStdString());
        // Written as a key-value line, so the name reaches the folder-name check instead of
        // failing as broken YAML.
        writeFile(dir.filePath("odd/SKILL.md"), "name: " + name.toUtf8() + "\n");
        EXPECT_TRUE(failure([&] {
                        importFolder(dir.filePath("odd"));
                    }).startsWith("导入失败：技能名称不能用作文件夹名"));
    }
    // None of the refusals above created anything under home, not even the skills folder.
    EXPECT_EQ(tree(home), QStringList{});

    // The project scope needs a workspace.
    EXPECT_EQ(failure([&] {
                  // The provider has no workspace in this test, so project scope must be refused
                  // with its own message.
                  importFolder(sourceSkill("p", "p"), SkillConflictStrategy::cancel,
                               SkillInstallScope::project);
              }),
              "导入失败：尚未选择工作区，无法安装到项目。");
}

TEST_F(SkillStore, PackagesInstallFromTheirRootOrTheirOnlySkillFolder) {
    // A workspace is set before loading so that the project scope is available for the second
    // package.
    provider->updateWorkspacePath(workspace);
    load();
    const QString flat = dir.filePath("flat.zip");
    writeZip(flat, {{"SKILL.md", manual("flat", "At the root.")}, {"scripts/go.sh", "echo go\n", 0100755}});
    EXPECT_EQ(importZip(flat), "已安装：flat（默认已关闭，可在列表中开启）");
    EXPECT_TRUE(QFileInfo(personal + "/flat/scripts/go.sh").isExecutable());

    // A ".skill" package with the skill in one top-level folder (beside stray macOS metadata),
    // installed into the project.
    const QString nested = dir.filePath("report.skill");
    // The __MACOSX folder must not count as a second skill folder, so report/ is taken as the only
    // skill.
    writeZip(nested, {{"__MACOSX/report/._SKILL.md", "junk"},
                      {"report/SKILL.md", manual("report", "Writes reports.")},
                      {"report/templates/a.md", "# A"}});
    EXPECT_EQ(importZip(nested, SkillConflictStrategy::cancel, SkillInstallScope::project),
              "已安装：report（默认已关闭，可在列表中开启）");
    EXPECT_EQ(readFile(project + "/report/templates/a.md"), "# A");
    EXPECT_EQ(provider->skills().last().level, SkillLevel::project);

    // Renaming from a package gives the same consistent name.
    EXPECT_EQ(importZip(flat, SkillConflictStrategy::rename),
              "已安装：flat (2)（默认已关闭，可在列表中开启）");
    EXPECT_TRUE(names().contains("flat (2)"));
    // Every extraction folder made under the private TMPDIR is gone after each install.
    EXPECT_EQ(tree(temp), QStringList{}); // every extraction removed
}

TEST_F(SkillStore, HostilePackagesAreRefusedAndLeaveNothingBehind) {
    load();
    importFolder(sourceSkill("kept", "kept"));
    const QStringList before = tree(home);
    const QByteArray configBefore = readFile(configPath);
    const QByteArray good = manual("evil", "x");
    // One SKILL.md plus 10,000 more entries gives 10,001, one over the limit named in the message.
    QList<ZipEntry> tooMany = {{"SKILL.md", good}};
    for (int i = 0; i < 10'000; ++i)
        tooMany.append({"f/" + QByteArray::number(i), {}});

    struct Case {
        const char* label;
        QList<ZipEntry> entries;
        QString message; // the refusal starts with this
        QList<std::pair<QByteArray, QByteArray>> patches = {};
    } cases[] = {
        {"zip-slip", {{"SKILL.md", good}, {"../../escaped.sh", "rm -rf ~"}}, "压缩包包含非法路径"},
        {"zip-slip deep inside", {{"evil/SKILL.md", good}, {"evil/a/../../../x", "x"}}, "压缩包包含非法路径"},
        {"backslash zip-slip", {{"SKILL.md", good}, {"..\\..\\escaped.bat", "x"}}, "压缩包包含非法路径"},
        {"absolute path", {{"SKILL.md", good}, {"/tmp/escaped", "x"}}, "压缩包包含非法路径"},
        {"drive letter", {{"SKILL.md", good}, {"C:\\Windows\\evil.dll", "x"}}, "压缩包包含非法路径"},
        {"symbolic link",
         {{"evil/SKILL.md", good}, {"evil/home", "/home", 0120777}},
         "导入失败：压缩包包含符号链接"},
        {"named pipe", {{"evil/SKILL.md", good}, {"evil/pipe", "", 0010644}}, "导入失败：压缩包包含特殊文件"},
        {"device", {{"evil/SKILL.md", good}, {"evil/disk", "", 0060660}}, "导入失败：压缩包包含特殊文件"},
        {"duplicate names",
         {{"SKILL.md", good}, {"run.sh", "echo 1"}, {"RUN.sh", "echo 2"}},
         "导入失败：压缩包包含重复的条目",
         {{"RUN.sh", "run.sh"}}},
        {"too many entries", tooMany, "导入失败：压缩包条目过多（超过 10000 个）"},
        {"two skills",
         {{"a/SKILL.md", manual("a", "x")}, {"b/SKILL.md", manual("b", "x")}},
         "导入失败：压缩包中检测到多个 Skill 目录，请确保仅包含一个 Skill。"},
        {"no skill", {{"docs/README.md", "x"}}, "导入失败：压缩包解压后未找到包含 SKILL.md 的 Skill 目录。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = dir.filePath(QString::fromUtf8(c.label) + ".zip");
        // The duplicate case writes RUN.sh, then patches both of its name records into run.sh,
        // giving two entries with the same name.
        writeZip(file, c.entries, c.patches);
        // After each refusal, home, temp and the folder above the extraction must show no trace of
        // it.
        EXPECT_TRUE(failure([&] { importZip(file); }).startsWith(c.message));
        EXPECT_EQ(tree(home), before);
        EXPECT_EQ(tree(temp), QStringList{});
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("escaped.sh")));
    }

    // A zip bomb: 201 MB of zeros in a few hundred kilobytes.
    {
        const QString bomb = dir.filePath("bomb.zip");
        {
            QList<ZipEntry> entries = {{"SKILL.md", good},
                                       {"zeros.bin", QByteArray(201 * 1024 * 1024, '\0')}};
            writeZip(bomb, entries);
        }
        // The zeros compress to under 2 MB while expanding to 201 MB, one over the 200 MB limit in
        // the message.
        EXPECT_LT(QFileInfo(bomb).size(), 2 * 1024 * 1024);
        EXPECT_EQ(failure([&] { importZip(bomb); }), "导入失败：压缩包解压后超过 200 MB。");
        EXPECT_EQ(tree(temp), QStringList{});
    }

    // Files that are not packages, whatever their name says.
    writeFile(dir.filePath("text.zip"), "just text");
    // This file starts with a real local-header signature, so it passes the four-byte container
    // check and must fail later with the same message as plain text and a missing file.
    writeFile(dir.filePath("truncated.skill"), QByteArray("PK\x03\x04", 4) + QByteArray(40, 'x'));
    for (const char* name : {"text.zip", "truncated.skill", "missing.zip"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failure([&] { importZip(dir.filePath(name)); }),
                  "导入失败：不支持的文件格式或文件已损坏。");
    }
    EXPECT_EQ(tree(home), before);
    EXPECT_EQ(tree(temp), QStringList{});
    // No refusal rewrote the switch file, byte for byte.
    EXPECT_EQ(readFile(configPath), configBefore);
    EXPECT_EQ(names(), QStringList{"kept"});
}

TEST_F(SkillStore, DeletingRemovesTheFolderAndItsSwitchButNeverFollowsALink) {
    load();
    importFolder(sourceSkill("pdf", "pdf"));
    // A skill the user keeps elsewhere and links into the skills folder.
    const QString elsewhere = sourceSkill("dev/linked", "linked");
    // A link to a folder elsewhere is listed as a skill under the link's name.
    ASSERT_TRUE(QFile::link(elsewhere, personal + "/linked"));
    // Broken YAML with no key-value lines to fall back on puts this folder among the broken
    // skills.
    writeFile(personal + "/broken/SKILL.md", "---\ndescription: [\n---\n");
    load();
    ASSERT_EQ(names(), (QStringList{"linked", "pdf"}));
    ASSERT_EQ(provider->brokenSkills().size(), 1);

    // Index 1 is pdf, because linked sorts first.
    run(provider->deleteSkill(provider->skills()[1]));
    EXPECT_EQ(names(), QStringList{"linked"});
    EXPECT_FALSE(QFileInfo::exists(personal + "/pdf"));
    EXPECT_EQ(disabledOnDisk(), QStringList{});

    run(provider->deleteSkill(provider->skills()[0]));
    // Deleting a linked skill removes the link itself, while the folder it pointed to keeps its
    // SKILL.md.
    EXPECT_FALSE(QFileInfo(personal + "/linked").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/SKILL.md")); // the link went, not what it pointed to

    // Deleting a broken skill removes its folder, leaving the personal folder empty.
    run(provider->deleteBrokenSkill(provider->brokenSkills()[0]));
    EXPECT_TRUE(provider->brokenSkills().isEmpty());
    EXPECT_EQ(tree(personal), QStringList{});
}

// Blank text and a mapping without disabled_skills are read as no switches; invalid JSON and a
// non-object are also read as no switches, but a copy of the file is kept before the first save,
// so two files are left in app/.
TEST_F(SkillStore, ADamagedSwitchFileDisablesNothingAndIsKeptAsideBeforeTheNextSave) {
    writeFile(personal + "/pdf/SKILL.md", manual("pdf", "x"));
    struct Case {
        const char* label;
        QByteArray content;
        bool keptAside;
    } cases[] = {
        {"blank", "  \n", false},
        {"not JSON", "{\"disabled_skills\": [\"pdf\"", true},
        {"an array", "[\"pdf\"]", true},
        {"no member", "{\"other\": 1}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // app/ is emptied before each case so that a copy kept by an earlier case does not change
        // the file count.
        for (const QString& f : QDir(dir.filePath("app")).entryList(QDir::Files))
            QFile::remove(dir.filePath("app/" + f));
        writeFile(configPath, c.content);
        SkillProvider fresh(configPath);
        QCoro::waitFor(fresh.loadSkills());
        // A damaged or empty file disables nothing, so pdf starts on.
        EXPECT_TRUE(fresh.isEnabled("pdf"));
        fresh.toggleSkill("pdf");
        const QStringList files = QDir(dir.filePath("app")).entryList(QDir::Files);
        EXPECT_EQ(files.size(), c.keptAside ? 2 : 1) << files.join(", ").toStdString();
        // Turning pdf off saves a clean file holding only that switch.
        EXPECT_EQ(Json::parse(readFile(configPath).toStdString()),
                  Json::parse(R"({"disabled_skills": ["pdf"]})"));
    }
    // Names that are not text are read as text.
    writeFile(configPath, R"({"disabled_skills": [42, "pdf"]})");
    // The number 42 is read as the name "42", and "pdf" still counts, so both are off.
    SkillProvider numbers(configPath);
    QCoro::waitFor(numbers.loadSkills());
    EXPECT_FALSE(numbers.isEnabled("42"));
    EXPECT_FALSE(numbers.isEnabled("pdf"));
}
