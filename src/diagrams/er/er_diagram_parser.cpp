/*
 * Turns `erDiagram` source into an ErDiagramModel one line at a time. Each line first loses its
 * `%%` comment and surrounding space. Lines up to the header line are skipped, and title and
 * direction lines are dropped. Every other line is tried as an entity block, then as a symbolic
 * relationship, then as a worded one. The regular expressions are compiled once into a shared
 * Patterns instance. A block reads the following lines through parseAttribute until its closing
 * brace, and each relationship maps its two ends through cardinality. Lines that fit no pattern
 * are dropped without error.
 */
#include "diagrams/er/er_diagram_parser.h"

#include "diagrams/core/diagram_syntax.h"
#include "diagrams/error/mermaid_diagram_error.h"
#include "diagrams/sequence/sequence_parser.h"

namespace quenda::diagrams {

namespace {

using syntax::ecmaRegex;

// An entity name: letters, digits, `_` and `-`, or any text in double quotes ("LINE ITEM").
const QString kName = QStringLiteral(R"re(("[^"]+"|[\p{L}\p{N}_-]+))re");
// Alternation is tried in order, so `1+` is listed before the bare `1` and wins on text like `1+`.
const QString kWordEnd = QStringLiteral(
    R"re((one or zero|zero or one|one or more|one or many|many\(1\)|1\+|zero or more|zero or many|many\(0\)|0\+|only one|exactly one|1))re");
// `||` comes before the single `|`, so a double bar is not read as one bar followed by stray text.
// A lone `|` reaches the fallback in cardinality and becomes exactlyOne.
const QString kEnd = QStringLiteral(R"re((\|\||\|o|o\||\}\||\|\{|\}o|o\{|\|))re");

struct Patterns {
    QRegularExpression header = ecmaRegex(R"re(^\s*erDiagram\s*$)re", true);
    QRegularExpression title = ecmaRegex(R"re(^\s*title\s+(.+?)\s*$)re");
    QRegularExpression direction = ecmaRegex(R"re(^\s*direction\s+(TB|BT|LR|RL)\s*$)re", true);
    // `NAME {`, `NAME["Label"] {`, `NAME[Label] {`
    QRegularExpression block = ecmaRegex(QStringLiteral(R"re(^\s*)re") + kName +
                                         QStringLiteral(R"re((?:\s*\[\s*"?([^"\]]*)"?\s*\])?\s*\{\s*$)re"));
    QRegularExpression close = ecmaRegex(R"re(^\s*\}\s*$)re");
    // Both relationship patterns number their groups alike: 1 name, 2 left end, 3 link, 4 right
    // end, 5 name, 6 label. parse reads either match through the same indexes.
    QRegularExpression relation =
        ecmaRegex(QStringLiteral(R"re(^\s*)re") + kName + QStringLiteral(R"re(\s*)re") + kEnd +
                  QStringLiteral(R"re((--|\.\.))re") + kEnd + QStringLiteral(R"re(\s*)re") + kName +
                  QStringLiteral(R"re((?:\s*:\s*(.+?))?\s*$)re"));
    // The same in words: `MANUFACTURER only one to zero or more CAR : makes`.
    QRegularExpression wordRelation =
        ecmaRegex(QStringLiteral(R"re(^\s*)re") + kName + QStringLiteral(R"re(\s+)re") + kWordEnd +
                      QStringLiteral(R"re(\s+(to|optionally\s+to)\s+)re") + kWordEnd +
                      QStringLiteral(R"re(\s+)re") + kName + QStringLiteral(R"re((?:\s*:\s*(.+?))?\s*$)re"),
                  true);
    // Groups: 1 the type (generics with `~` or `<>`, `varchar(255)`, `[]` suffixes), 2 the name, 3
    // the raw key list with optional commas, 4 the quoted comment. For example `string code PK, FK
    // "id"` gives type `string`, name `code`, keys ` PK, FK` and comment `id`.
    QRegularExpression attribute = ecmaRegex(
        R"re(^\s*([\p{L}\p{N}_~<>]+(?:\([^)]*\))?(?:\[\d*\])*)\s+([\p{L}\p{N}_-]+(?:\[\d*\])?)((?:\s*,?\s*(?:PK|FK|UK)\b)*)(?:\s+"([^"]*)")?\s*$)re",
        true);
    // Run with globalMatch over attribute group 3 to pick out each key word.
    QRegularExpression key = ecmaRegex(R"re(PK|FK|UK)re", true);
};

// A function-local static, built on first call and shared by every parse afterwards.
const Patterns& patterns() {
    static const Patterns instance;
    return instance;
}

// Lowercases the text and collapses its whitespace, so `Zero   or MORE` compares equal to `zero or
// more`. Word and symbol forms map to the same values. Anything unlisted, such as `||`, `|`, `only
// one`, `exactly one` or `1`, falls through to exactlyOne.
Cardinality cardinality(const QString& written) {
    static const QRegularExpression spaces(QStringLiteral(R"re(\s+)re"));
    const QString text = written.toLower().replace(spaces, QStringLiteral(" "));
    if (text == u"one or zero" || text == u"zero or one")
        return Cardinality::zeroOrOne;
    if (text == u"one or more" || text == u"one or many" || text == u"many(1)" || text == u"1+")
        return Cardinality::oneOrMore;
    if (text == u"zero or more" || text == u"zero or many" || text == u"many(0)" || text == u"0+")
        return Cardinality::zeroOrMore;
    if (text == u"o|" || text == u"|o")
        return Cardinality::zeroOrOne;
    if (text == u"}|" || text == u"|{")
        return Cardinality::oneOrMore;
    if (text == u"}o" || text == u"o{")
        return Cardinality::zeroOrMore;
    return Cardinality::exactlyOne;
}

// Removes one pair of quotes only when the trimmed text both starts and ends with one. A lone `"`
// or the text `"a` is returned as it stands.
QString unquote(const QString& text) {
    const QString t = syntax::trimmed(text);
    if (t.size() >= 2 && t.front() == u'"' && t.back() == u'"')
        return t.mid(1, t.size() - 2);
    return t;
}

// Cuts at the first `%%` anywhere in the line, including inside quoted text.
QString stripComment(QStringView line) {
    const qsizetype comment = line.indexOf(QStringLiteral("%%"));
    if (comment >= 0)
        line = line.left(comment);
    return syntax::trimmed(line).toString();
}

} // namespace

// Keeps the input order and joins with a comma and a space: [pk, fk] gives `PK, FK`.
QString erConstraintText(const QList<AttributeConstraint>& constraints) {
    QStringList parts;
    for (const AttributeConstraint c : constraints)
        parts.append(c == AttributeConstraint::pk   ? QStringLiteral("PK")
                     : c == AttributeConstraint::fk ? QStringLiteral("FK")
                                                    : QStringLiteral("UK"));
    return parts.join(QStringLiteral(", "));
}

// Rebuilds the source form, for example `int id PK, FK "key"`. The key list and the quoted comment
// are added only when present.
QString erAttributeText(const ErAttribute& a) {
    QString text = a.type + u' ' + a.name;
    if (!a.constraints.isEmpty())
        text += u' ' + erConstraintText(a.constraints);
    if (a.comment)
        text += QStringLiteral(" \"") + *a.comment + u'"';
    return text;
}

// Returns nullopt for a line that does not fit the attribute pattern. Key words are upper-cased
// and each one is kept once, in first-seen order: `PK, PK, FK` gives [pk, fk].
std::optional<ErAttribute> ErDiagramParser::parseAttribute(const QString& line) {
    const QRegularExpressionMatch m = patterns().attribute.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    ErAttribute a;
    a.type = m.captured(1);
    a.name = m.captured(2);
    for (auto it = patterns().key.globalMatch(m.captured(3)); it.hasNext();) {
        const QString key = it.next().captured(0).toUpper();
        const AttributeConstraint c = key == u"PK"   ? AttributeConstraint::pk
                                      : key == u"FK" ? AttributeConstraint::fk
                                                     : AttributeConstraint::uk;
        if (!a.constraints.contains(c))
            a.constraints.append(c);
    }
    if (m.hasCaptured(4))
        a.comment = m.captured(4);
    return a;
}

ErDiagramModel ErDiagramParser::parse(const QString& source) const {
    const Patterns& p = patterns();
    // Lines are split on `\n` only.
    const QStringList lines = syntax::withValidSurrogates(source).split(u'\n');
    ErDiagramModel model;
    bool header = false;
    QRegularExpressionMatch m;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = stripComment(lines[i]);
        if (line.isEmpty())
            continue;
        // Every non-empty line before the first header match is discarded. A later second header
        // line matches nothing below and is dropped.
        if (!header) {
            header = p.header.match(line).hasMatch();
            continue;
        }
        if (p.title.match(line).hasMatch() || p.direction.match(line).hasMatch())
            continue;
        // The inner loop advances the shared index `i`, so the outer loop resumes after the
        // closing brace. A block that is never closed takes every remaining line as its body.
        if ((m = p.block.match(line)).hasMatch()) {
            QList<ErAttribute> attributes;
            for (++i; i < lines.size(); ++i) {
                const QString body = stripComment(lines[i]);
                // The close test comes before the empty test. Body lines that fail parseAttribute
                // are skipped.
                if (p.close.match(body).hasMatch())
                    break;
                if (body.isEmpty())
                    continue;
                if (const std::optional<ErAttribute> a = parseAttribute(body))
                    attributes.append(*a);
            }
            // The entity is looked up only after its body has been read.
            ErEntity& entity = model.ensure(unquote(m.captured(1)));
            if (m.hasCaptured(2) && !syntax::trimmed(m.captured(2)).isEmpty())
                entity.label = syntax::trimmed(m.captured(2));
            // This assigns rather than appends, so a second block for the same entity replaces the
            // attributes of the first. Its label changes only when the new block gives a non-empty
            // one.
            entity.attributes = attributes;
        } else if ((m = p.relation.match(line)).hasMatch() || (m = p.wordRelation.match(line)).hasMatch()) {
            ErRelationship r;
            r.from = unquote(m.captured(1));
            r.to = unquote(m.captured(5));
            // Group 2 is the end beside `from` and group 4 the end beside `to`. For example
            // `CUSTOMER ||--o{ ORDER : places` gives exactlyOne and zeroOrMore, a solid line and
            // the label `places`.
            r.fromCardinality = cardinality(m.captured(2));
            r.toCardinality = cardinality(m.captured(4));
            const QString link = m.captured(3).toLower();
            // Both `..` and `optionally to` give a dashed line. `--` and plain `to` give a solid
            // one.
            r.lineStyle =
                link == u".." || link.startsWith(u"optionally") ? ErLineStyle::dashed : ErLineStyle::solid;
            if (m.hasCaptured(6)) {
                const QString label = diagramText(unquote(m.captured(6)));
                // A label that ends up empty after unquoting and diagramText is left unset.
                if (!label.isEmpty())
                    r.label = label;
            }
            // Both ends are registered, so a diagram made only of relationships still has entities
            // and passes the empty check below.
            model.ensure(r.from);
            model.ensure(r.to);
            model.relationships.append(r);
        }
    }
    // Both checks run only after the whole source has been read.
    if (!header)
        throw DiagramFormatError(QStringLiteral("Missing erDiagram header"));
    if (model.entities.isEmpty())
        throw DiagramFormatError(QStringLiteral("Empty ER diagram"));
    return model;
}

} // namespace quenda::diagrams
