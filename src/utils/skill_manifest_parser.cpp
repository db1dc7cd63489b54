/*
 * Reads the name and description a SKILL.md declares, and rewrites the declared name.
 * _readFileUtf8 turns a file into normalised text (size cap, strict UTF-8, byte-order mark
 * dropped, line ends made LF). parseText and inspectFile split that text into lines and try the
 * YAML front matter first, then fall back to "name:" and "description:" lines among the first
 * kKeyValueLines lines. inspectFile turns every failure, thrown or not, into a reason, and
 * parseFromFile and parseFromSkillDir keep only the manifest. withName edits the name in whichever
 * header form parsed and accepts the edit only when parseText reads back the new name with the old
 * description.
 */
#include "utils/skill_manifest_parser.h"

#include "utils/text_util.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <yaml-cpp/yaml.h>

namespace quenda {

namespace {

constexpr int kKeyValueLines = 30;

const QRegularExpression& namePattern() {
    // Function-local static, so the pattern is compiled once on first use. Leading white space
    // before the key is allowed and the key is matched case-insensitively, so "  Name: x" matches.
    // The lazy capture followed by \s*$ keeps trailing white space out of the value.
    static const QRegularExpression re(QStringLiteral("^\\s*name\\s*:\\s*(.+?)\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& descriptionPattern() {
    static const QRegularExpression re(QStringLiteral("^\\s*description\\s*:\\s*(.+?)\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// A top-level "name" key of the YAML header (block mapping, unquoted or quoted key).
const QRegularExpression& yamlNameKey() {
    // Unlike namePattern this only matches at column 0, so a "name" key nested in an inner mapping
    // is not taken for the top-level one. The colon must be followed by a space, a tab or the line
    // end, so "names:" and "name:x" do not match.
    static const QRegularExpression re(QStringLiteral("^(?:name|\"name\"|'name')[ \\t]*:(?:[ \\t]|$)"));
    return re;
}

// The bounds of the YAML front matter: the first line is "---" and a later line is "---".
struct FrontMatter {
    qsizetype close = -1; // index of the closing line, -1 when there is no front matter
    bool exists() const { return close > 0; }
};

FrontMatter findFrontMatter(const QStringList& lines) {
    FrontMatter fm;
    // trimUnicode lets either marker carry surrounding spaces or a byte-order mark. An opening
    // "---" with no later "---" leaves close at -1, which means no front matter.
    if (lines.isEmpty() || trimUnicode(lines[0]) != QLatin1String("---"))
        return fm;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (trimUnicode(lines[i]) == QLatin1String("---")) {
            fm.close = i;
            break;
        }
    }
    return fm;
}

// A YAML value as text: scalars as written, null as "", anything else in YAML's flow form.
QString yamlText(const YAML::Node& node) {
    // A missing key gives an undefined node and an explicit null gives a null node; both read as
    // "", so an absent name and "name:" with nothing after it are treated alike.
    if (!node || node.IsNull())
        return {};
    if (node.IsScalar())
        return QString::fromStdString(node.Scalar());
    // A list or map value, e.g. a name written as [a, b], comes back as its flow text instead of
    // failing.
    YAML::Emitter out;
    out << YAML::Flow << node;
    return QString::fromUtf8(out.c_str());
}

struct HeaderResult {
    std::optional<SkillManifest> manifest;
    QString problem; // why the front matter gave nothing ("" when there was none)
};

// With no front matter this returns neither a manifest nor a problem. Callers can therefore tell a
// manual without a header apart from one whose header is broken.
HeaderResult parseYamlFrontmatter(const QStringList& lines) {
    HeaderResult result;
    const FrontMatter fm = findFrontMatter(lines);
    if (!fm.exists())
        return result;
    // Only the lines between the markers go to YAML. Two adjacent markers (close == 1) give an
    // empty header, which does not load as a mapping and so reports the not-a-mapping problem.
    const QString header = lines.mid(1, fm.close - 1).join(QLatin1Char('\n'));
    try {
        // YAML::Load throws on malformed YAML; the catch below turns that into the problem text so
        // the exception never leaves this function.
        const YAML::Node root = YAML::Load(header.toStdString());
        if (!root.IsMap()) {
            result.problem = QStringLiteral("SKILL.md 的头部不是 name/description 键值");
            return result;
        }
        const QString name = trimUnicode(yamlText(root["name"]));
        const QString description = trimUnicode(yamlText(root["description"]));
        // An empty description is accepted; only an empty name rejects the header.
        if (name.isEmpty()) {
            result.problem = QStringLiteral("SKILL.md 的头部缺少 name");
            return result;
        }
        result.manifest = SkillManifest{name, description};
    } catch (const std::exception& error) {
        result.problem = QStringLiteral("SKILL.md 的头部不是有效的 YAML：") + QString::fromUtf8(error.what());
    }
    return result;
}

// For each key the first matching line wins and later repeats are ignored. The scan stops early
// once both values are non-empty.
std::optional<SkillManifest> parseKeyValueHeader(const QStringList& lines) {
    QString name, description;
    bool nameSeen = false, descriptionSeen = false;
    const qsizetype count = std::min<qsizetype>(lines.size(), kKeyValueLines);
    for (qsizetype i = 0; i < count; ++i) {
        const QString& line = lines[i];
        // Once a key has matched it is never matched again. If the first name line's value trims
        // to empty, the result is no manifest even when a later line has a name.
        if (!nameSeen) {
            const QRegularExpressionMatch m = namePattern().match(line);
            if (m.hasMatch()) {
                name = trimUnicode(m.captured(1));
                nameSeen = true;
            }
        }
        if (!descriptionSeen) {
            const QRegularExpressionMatch m = descriptionPattern().match(line);
            if (m.hasMatch()) {
                description = trimUnicode(m.captured(1));
                descriptionSeen = true;
            }
        }
        if (!name.isEmpty() && !description.isEmpty())
            break;
    }
    if (name.isEmpty())
        return std::nullopt;
    return SkillManifest{name, description};
}

// Backslashes are escaped before quotes. In the other order, the backslash added for each quote
// would itself be doubled. Example: a"b\c becomes "a\"b\\c".
QString yamlQuoted(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

} // namespace

// One parser is shared by all callers; it is built on the first call.
SkillManifestParser& SkillManifestParser::instance() {
    static SkillManifestParser parser;
    return parser;
}

QString SkillManifestParser::_readFileUtf8(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw SkillManualError(("无法读取 SKILL.md：" + in.errorString()).toStdString());
    // A regular file's size is known up front, so an oversized one is rejected before anything is
    // read.
    if (in.size() > maxManualBytes)
        throw SkillManualError("SKILL.md 超过 1 MB");
    // Read at most one byte beyond the limit: the size of special files is not known up front.
    const QByteArray bytes = in.read(maxManualBytes + 1);
    if (bytes.size() > maxManualBytes)
        throw SkillManualError("SKILL.md 超过 1 MB");
    // A read failure shows up only through error(), not through the returned bytes, so it is
    // checked after the read.
    if (in.error() != QFileDevice::NoError)
        throw SkillManualError(("无法读取 SKILL.md：" + in.errorString()).toStdString());
    // The whole buffer is decoded at once. hasError then catches any invalid sequence, including a
    // multi-byte character cut off at the end.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw SkillManualError("SKILL.md must be UTF-8 encoded");
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // CR LF must become LF before lone CRs are replaced. In the other order each CR LF would turn
    // into two LFs and add blank lines.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The front matter's problem is dropped here. A broken header still falls through to the key-value
// scan, which may find a "name:" line inside that header.
std::optional<SkillManifest> SkillManifestParser::parseText(const QString& text) const {
    const QStringList lines = text.split(QLatin1Char('\n'));
    HeaderResult front = parseYamlFrontmatter(lines);
    if (front.manifest)
        return front.manifest;
    return parseKeyValueHeader(lines);
}

SkillManifestParser::Inspection SkillManifestParser::inspectFile(const QString& file) const {
    Inspection result;
    const QFileInfo info(file);
    // The existence check comes before isFile, so a missing file and a directory get different
    // reasons.
    if (!info.exists()) {
        result.reason = QStringLiteral("缺少 SKILL.md");
        return result;
    }
    if (!info.isFile()) {
        result.reason = QStringLiteral("SKILL.md 不是普通文件");
        return result;
    }
    try {
        const QString text = _readFileUtf8(file);
        const QStringList lines = text.split(QLatin1Char('\n'));
        HeaderResult front = parseYamlFrontmatter(lines);
        if (front.manifest) {
            result.manifest = front.manifest;
            return result;
        }
        result.manifest = parseKeyValueHeader(lines);
        // When both forms fail, the front matter's own problem is reported in preference to the
        // generic missing-name reason.
        if (!result.manifest)
            result.reason =
                front.problem.isEmpty() ? QStringLiteral("SKILL.md 中未声明 name") : front.problem;
    } catch (const std::exception& error) {
        // Keeps the rule that reason is set only when there is no manifest. The reason is the
        // exception text, e.g. the UTF-8 or size message from _readFileUtf8.
        result.manifest.reset();
        result.reason = QString::fromUtf8(error.what());
    }
    return result;
}

std::optional<SkillManifest> SkillManifestParser::parseFromFile(const QString& file) const {
    return inspectFile(file).manifest;
}

std::optional<SkillManifest> SkillManifestParser::parseFromSkillDir(const QString& folder) const {
    return parseFromFile(folder + QStringLiteral("/SKILL.md"));
}

// The text must already declare a name; otherwise there is nothing to replace. The description
// parsed here is what every candidate must keep.
QString SkillManifestParser::withName(const QString& text, const QString& newName) const {
    const std::optional<SkillManifest> before = parseText(text);
    if (!before)
        throw SkillManualError("SKILL.md 中未声明 name");
    QStringList lines = text.split(QLatin1Char('\n'));
    // Each rewrite is accepted only when the full text parses to exactly newName with the old
    // description. A name that breaks the header, or whose leading spaces would be trimmed away,
    // therefore fails here.
    auto readsBack = [&](const QStringList& candidate) {
        const std::optional<SkillManifest> after = parseText(candidate.join(QLatin1Char('\n')));
        return after && after->name == newName && after->description == before->description;
    };

    // The front matter's own "name" entry, with the lines that continue its value.
    const FrontMatter fm = findFrontMatter(lines);
    // The front matter is edited only when it yields the manifest itself. Otherwise the key-value
    // branch runs, which is the same order parseText follows.
    if (fm.exists() && parseYamlFrontmatter(lines).manifest) {
        for (qsizetype i = 1; i < fm.close; ++i) {
            if (!yamlNameKey().match(lines[i]).hasMatch())
                continue;
            QStringList candidate = lines;
            qsizetype end = i + 1;
            // Empty or indented lines after the key continue its value and are replaced along with
            // it. Example: "name: >", "  a", "  b" collapse into one quoted "name:" line.
            while (end < fm.close && (candidate[end].isEmpty() || candidate[end].front().isSpace()))
                ++end;
            candidate.remove(i, end - i);
            candidate.insert(i, QStringLiteral("name: ") + yamlQuoted(newName));
            if (readsBack(candidate))
                return candidate.join(QLatin1Char('\n'));
            // Only the first top-level name key is tried; if its replacement does not read back,
            // the loop stops and the error below is thrown.
            break;
        }
    } else {
        // The first "name:" line within the first 30 lines: its value replaced in place.
        const qsizetype count = std::min<qsizetype>(lines.size(), kKeyValueLines);
        for (qsizetype i = 0; i < count; ++i) {
            const QRegularExpressionMatch m = namePattern().match(lines[i]);
            if (!m.hasMatch())
                continue;
            QStringList candidate = lines;
            // Only the captured value is swapped, so the key's spelling, case and spacing stay as
            // written. newName goes in unquoted, and readsBack rejects it if it would not parse
            // back.
            candidate[i] = lines[i].left(m.capturedStart(1)) + newName + lines[i].mid(m.capturedEnd(1));
            if (readsBack(candidate))
                return candidate.join(QLatin1Char('\n'));
            break;
        }
    }
    // Reached when no name line could be found to edit, or when the one edit tried did not read
    // back.
    throw SkillManualError(("无法把 SKILL.md 中的 name 改为 " + newName).toStdString());
}

} // namespace quenda
