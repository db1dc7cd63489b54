// SKILL.md headers, the catalogue text and the recognition of skill calls.
#include "skills/skill_fixture.h"

#include "services/skill_service.h"
#include "utils/skill_manifest_parser.h"

using namespace quenda;
using namespace quenda::test;

namespace {

// One table row: the bytes written as SKILL.md, then either the manifest that both parsing entry
// points must return or, when `expected` is empty, a substring that the inspection's reason must
// contain.
struct ManualCase {
    const char* label;
    QByteArray bytes;
    std::optional<SkillManifest> expected;
    const char* reason = ""; // part of the reason when there is no manifest
};

// Ends every line with `end`, the last one included, so one header can be built with LF, CR LF or
// CR line ends; for example lines({"a", "b"}, "\r") gives "a\rb\r".
QByteArray lines(std::initializer_list<const char*> list, const char* end = "\n") {
    QByteArray out;
    for (const char* line : list)
        out += QByteArray(line) + end;
    return out;
}

// Builds 45 lines of plain text with a "Name :" line and a "DESCRIPTION:" line at the given
// 1-based positions, for probing the key-value fallback; a position outside 1..45 leaves that key
// out, and if both positions are equal the name wins because it is tested first.
QByteArray keyValueAt(int nameLine, int descriptionLine) {
    QByteArray out;
    for (int i = 1; i <= 45; ++i) {
        if (i == nameLine)
            out += "Name : My Skill\n";
        else if (i == descriptionLine)
            out += "DESCRIPTION: does things\n";
        else
            out += "text line\n";
    }
    return out;
}

} // namespace

// The cases expect key-value lines to match regardless of letter case and of spaces before the
// colon, but only within the first 30 lines: keyValueAt(5, 40) keeps the name and loses the
// description, while keyValueAt(30, 2) finds both.
TEST(SkillManifest, HeadersAreReadInBothFormsOrGiveTheReason) {
    const QList<ManualCase> cases = {
        {"front matter", lines({"---", "name: pdf", "description: Reads PDF files.", "---", "# PDF"}),
         SkillManifest{"pdf", "Reads PDF files."}},
        {"byte-order mark and CR LF",
         "\xEF\xBB\xBF" + lines({"---", "name: pdf", "description: Reads.", "---"}, "\r\n"),
         SkillManifest{"pdf", "Reads."}},
        {"old Mac CR line ends", lines({" --- ", "name: pdf", "description: Reads.", "---"}, "\r"),
         SkillManifest{"pdf", "Reads."}},
        {"a number as name", lines({"---", "name: 42", "---"}), SkillManifest{"42", ""}},
        {"folded description and quoted name",
         lines({"---", "name: \"  spaced  \"", "description: >", "  two", "  lines", "---"}),
         SkillManifest{"spaced", "two lines"}},
        {"no closing line falls back to key-value lines",
         lines({"---", "name: open", "description: never closed"}), SkillManifest{"open", "never closed"}},
        {"broken YAML falls back to key-value lines",
         lines({"---", "name: [unclosed", "description: ok", "---"}), SkillManifest{"[unclosed", "ok"}},
        {"key-value line 5, description beyond line 30", keyValueAt(5, 40), SkillManifest{"My Skill", ""}},
        {"key-value lines within 30", keyValueAt(30, 2), SkillManifest{"My Skill", "does things"}},
        {"Chinese text", lines({"---", "name: 表格助手", "description: 处理 Excel 表格", "---"}),
         SkillManifest{"表格助手", "处理 Excel 表格"}},
        {"empty name and no key-value name", lines({"---", "name:", "description: nothing", "---"}),
         std::nullopt, "name"},
        {"broken YAML without key-value lines", lines({"---", "title: [a", "  summary: {", "---"}),
         std::nullopt, "YAML"},
        {"a list instead of a mapping", lines({"---", "- a", "- b", "---", "no header"}), std::nullopt,
         "name"},
        {"not UTF-8", lines({"---", "name: caf\xE9", "---"}), std::nullopt, "SKILL.md must be UTF-8 encoded"},
        {"deeply nested YAML", "---\nkey: " + QByteArray(5000, '[') + "\n---\n", std::nullopt, "YAML"},
        {"larger than 1 MB", lines({"---", "name: big", "---"}) + QByteArray(1024 * 1024, 'x'), std::nullopt,
         "1 MB"},
    };
    // Each case writes into a subfolder named after its label, so no case overwrites another's
    // SKILL.md, and writeFile creates that subfolder.
    QTemporaryDir dir;
    for (const ManualCase& c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = dir.filePath(QString::fromUtf8(c.label) + "/SKILL.md");
        writeFile(file, c.bytes);
        // inspectFile and parseFromFile must give the same manifest; only the inspection carries a
        // reason, and that reason must be empty whenever a manifest is found.
        const SkillManifestParser::Inspection seen = SkillManifestParser::instance().inspectFile(file);
        EXPECT_EQ(seen.manifest, c.expected);
        EXPECT_EQ(SkillManifestParser::instance().parseFromFile(file), c.expected);
        if (!c.expected)
            EXPECT_TRUE(seen.reason.contains(QString::fromUtf8(c.reason))) << seen.reason.toStdString();
        else
            EXPECT_TRUE(seen.reason.isEmpty());
    }
    // A folder without any SKILL.md gives no manifest rather than throwing.
    EXPECT_EQ(SkillManifestParser::instance().parseFromSkillDir(dir.filePath("missing")), std::nullopt);
}

// For each header form, withName must rewrite only the name, so that parsing the result gives the
// new name with the old description.
TEST(SkillManifest, ARenamedManualDeclaresItsNewNameAndKeepsTheRest) {
    const SkillManifestParser& parser = SkillManifestParser::instance();
    struct Case {
        const char* label;
        QString text;
    } cases[] = {
        {"front matter",
         "---\nname: pdf\ndescription: Reads PDF.\nlicense: MIT\n---\n# pdf\nname: keep me\n"},
        {"front matter with a block name", "---\nname: >\n  pdf\ndescription: Reads PDF.\n---\nbody\n"},
        {"quoted key", "---\n\"name\": 'pdf'\ndescription: Reads PDF.\n---\n"},
        {"key-value lines", "# Title\nName: pdf\nDescription: Reads PDF.\n\nUse it.\n"},
        {"broken YAML, key-value fallback", "---\nname: pdf\ndescription: Reads PDF.\nbad: [\n---\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString renamed = parser.withName(c.text, "pdf (2)");
        EXPECT_EQ(parser.parseText(renamed), (SkillManifest{"pdf (2)", "Reads PDF."}));
        // Only the name's own line changed.
        EXPECT_EQ(renamed.count('\n') <= c.text.count('\n'), true);
        // section('\n', -2) is the last line together with its newline, so the text after the
        // header must end exactly as before.
        EXPECT_TRUE(renamed.endsWith(c.text.section('\n', -2)));
    }
    // The body line "name: keep me" comes after the closing "---", so only the header's key may be
    // rewritten and this line must survive.
    EXPECT_TRUE(parser.withName(cases[0].text, "pdf (2)").contains("name: keep me")); // the body is untouched
    // Text with neither front matter nor key-value lines gives withName no name to replace, and it
    // throws SkillManualError instead.
    EXPECT_THROW(parser.withName("no header at all\n", "x"), SkillManualError);
}

// An empty list gives an empty string with no heading. Otherwise the expected text is a fixed
// preamble followed by one bullet per skill, in list order, whose Path is the skill folder plus
// "/SKILL.md". An empty description still leaves "**name**: " with its trailing space.
TEST(SkillCatalog, ListsEachSkillWithThePathOfItsManual) {
    EXPECT_EQ(SkillService::buildSkillCatalog({}), "");
    const QList<SkillMeta> skills = {
        {"pdf", "Reads PDF files.", "/home/u/.quenda/skills/pdf", SkillLevel::personal},
        {"表格", "", "/ws/.quenda/skills/表格", SkillLevel::project}};
    EXPECT_EQ(
        SkillService::buildSkillCatalog(skills),
        "## Available Skills\n"
        "When a user request matches one of these skills, use `read_file` to load the full SKILL.md for "
        "detailed instructions.\n"
        "\n"
        "IMPORTANT RULES for skill usage:\n"
        "1. After loading a SKILL.md, treat its content as your EXECUTION MANUAL, not just reference "
        "material.\n"
        "2. You MUST use the scripts and code provided in the skill's scripts/ directory. Do NOT write your "
        "own replacement scripts.\n"
        "3. Follow the step-by-step workflow defined in SKILL.md exactly.\n"
        "4. If the skill references additional files (references/, scripts/), load and use them via "
        "read_file "
        "and run_command.\n"
        "\n"
        "- **pdf**: Reads PDF files.\n"
        "  Path: /home/u/.quenda/skills/pdf/SKILL.md\n"
        "- **表格**: \n"
        "  Path: /ws/.quenda/skills/表格/SKILL.md\n");
    // toString is expected to show the name and the level's name.
    EXPECT_EQ(skills[1].toString(), "SkillMeta(表格, project)");
}

// The cases expect isSkillCall to be true when a read_file path or a run_command command names a
// .quenda/skills location, with either slash style, and isSkillMdLoad to be true only for a
// read_file of a SKILL.md there. A working_directory alone does not count, and a non-string path
// or a non-object argument list gives false for both.
TEST(SkillCallDetector, TellsSkillCallsAndManualLoadsApart) {
    struct Case {
        const char* name;
        Json arguments;
        bool skillCall;
        bool manualLoad;
    } cases[] = {
        {"read_file", {{"path", "/home/u/.quenda/skills/pdf/SKILL.md"}}, true, true},
        {"read_file", {{"path", "C:\\Users\\u\\.quenda\\skills\\pdf\\SKILL.md"}}, true, true},
        {"read_file", {{"path", "/home/u/.quenda/skills/pdf/reference.md"}}, true, false},
        {"run_command", {{"command", "python ~/.quenda/skills/pdf/scripts/fill.py a.pdf"}}, true, false},
        {"run_command",
         {{"command", "python scripts\\fill.py"}, {"working_directory", ".quenda/skills/pdf"}},
         false,
         false},
        {"write_file", {{"path", "notes/SKILL.md"}}, false, false},
        {"grep_search", {{"command", ".quenda/skills"}}, false, false}, // only run_command's command counts
        {"read_file", {{"path", 42}}, false, false},
        {"read_file", Json::array(), false, false},
    };
    for (const Case& c : cases) {
        // Several cases share a tool name, so the trace also prints the JSON arguments.
        SCOPED_TRACE(c.name + std::string(" ") + c.arguments.dump());
        ToolCall call;
        call.name = c.name;
        call.arguments = c.arguments;
        EXPECT_EQ(SkillCallDetector::isSkillCall(call), c.skillCall);
        EXPECT_EQ(SkillCallDetector::isSkillMdLoad(call), c.manualLoad);
    }
}
