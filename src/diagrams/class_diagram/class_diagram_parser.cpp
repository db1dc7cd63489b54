/*
 * Turns classDiagram source into a ClassDiagramModel one line at a time. Each line loses its %%
 * comment and is trimmed, and lines are skipped until one matches the header. After that, every
 * line is tried against the Patterns in a fixed order; the first match wins and lines matching
 * none are dropped. Classes are created by ClassMap::ensure on first mention, so an id used only
 * in a relation or note still gets an entity. parse throws unless some class, annotation, member
 * or relation statement was seen.
 */
#include "diagrams/class_diagram/class_diagram_parser.h"

#include "diagrams/core/diagram_syntax.h"
#include "diagrams/error/mermaid_diagram_error.h"
#include "diagrams/sequence/sequence_parser.h"

namespace quenda::diagrams {

namespace {

using syntax::ecmaRegex;

// Two-way arrows are tried first, and longer arrows come before their prefixes (`--|>` before
// `--`), so the alternation prefers the longest written arrow.
const QString kArrowsBoth =
    QStringLiteral(R"re(<\|--\|>|<\|\.\.\|>|\*--\*|\*\.\.\*|o--o|o\.\.o|<-->|<\.\.>)re");
const QString kArrowsLeft = QStringLiteral(R"re(<\|--|<\|\.\.|\*--|\*\.\.|o--|o\.\.|<--|<\.\.)re");
const QString kArrowsRight = QStringLiteral(R"re(--\|>|\.\.\|>|--\*|--o|-->|\.\.>|\.\.|--)re");

// A class name: letters, digits and underscores, or any text between backticks (`Line Item`).
#define CLASS_ID R"re((?:`[^`]+`|[\p{L}\p{N}_]+))re"

// Capture groups: 1 is the left class with any ~generic~, 2 its quoted cardinality, 3 the arrow, 4
// the right quoted cardinality, 5 the right class, and 6 the text after a colon, used as the
// label. CLASS_ID is spliced in by string-literal concatenation.
QString relationPattern() {
    return QStringLiteral(R"re(^\s*()re" CLASS_ID R"re((?:~[^~]+~)?)(?:\s+"([^"]*)")?\s*()re") + kArrowsBoth +
           u'|' + kArrowsLeft + u'|' + kArrowsRight +
           QStringLiteral(R"re()\s*(?:"([^"]*)"\s*)?()re" CLASS_ID
                          R"re((?:~[^~]+~)?)(?:\s*:\s*(.+?))?\s*$)re");
}

struct Patterns {
    QRegularExpression header = ecmaRegex(R"re(^\s*classDiagram(?:-v2)?\s*$)re", true);
    QRegularExpression ignored = ecmaRegex(
        R"re(^\s*(?:title\s+.+|direction\s+(?:TB|BT|LR|RL)|style\s.*|classDef\s.*|cssClass\s.*|click\s.*|link\s.*|callback\s.*)$)re",
        true);
    QRegularExpression noteFor =
        ecmaRegex(R"re(^\s*note\s+for\s+()re" CLASS_ID R"re()\s+"([^"]+)"\s*$)re", true);
    QRegularExpression note = ecmaRegex(R"re(^\s*note\s+"([^"]+)"\s*$)re", true);
    QRegularExpression annotation =
        ecmaRegex(R"re(^\s*<<\s*([^<>]+?)\s*>>\s+()re" CLASS_ID R"re()\s*;?\s*$)re", true);
    QRegularExpression block = ecmaRegex(
        R"re(^\s*class\s+()re" CLASS_ID
        R"re()(?:~([^~]+)~)?(?:\s*\["([^"]*)"\])?(?::::[\p{L}\p{N}_]+)?\s*(?:<<\s*([^<>]+?)\s*>>)?\s*\{\s*(.*?)\s*$)re");
    QRegularExpression classLine = ecmaRegex(
        R"re(^\s*class\s+()re" CLASS_ID
        R"re()(?:~([^~]+)~)?(?:\s*\["([^"]*)"\])?(?::::[\p{L}\p{N}_]+)?\s*(?:<<\s*([^<>]+?)\s*>>)?\s*;?\s*$)re");
    QRegularExpression bodyAnnotation = ecmaRegex(R"re(^\s*<<\s*([^<>]+?)\s*>>\s*$)re", true);
    QRegularExpression close = ecmaRegex(R"re(^\s*\}\s*$)re");
    QRegularExpression relation = ecmaRegex(relationPattern());
    QRegularExpression member = ecmaRegex(R"re(^\s*()re" CLASS_ID R"re()\s*:\s*(.+?)\s*$)re");
};

const Patterns& patterns() {
    static const Patterns instance;
    return instance;
}

// Case-insensitive through toLower, so `<<Interface>>` also gives interfaceKind, and `enum` is
// accepted beside `enumeration`. Any other name gives nullopt, which annotate keeps as a
// stereotype.
std::optional<ClassEntityKind> kindByName(const QString& name) {
    const QString n = name.toLower();
    if (n == u"interface")
        return ClassEntityKind::interfaceKind;
    if (n == u"abstract")
        return ClassEntityKind::abstractClass;
    if (n == u"enumeration" || n == u"enum")
        return ClassEntityKind::enumeration;
    if (n == u"service")
        return ClassEntityKind::service;
    if (n == u"annotation")
        return ClassEntityKind::annotation;
    return std::nullopt;
}

// The class name as written, without its backticks.
QString className(const QString& written) {
    return written.size() >= 2 && written.startsWith(u'`') && written.endsWith(u'`')
               ? written.mid(1, written.size() - 2)
               : written;
}

// Drops the generic suffix the relation pattern allows after an id: List~T~ gives List. A
// backticked name keeps everything up to its second backtick and loses the backticks.
QString cutGeneric(const QString& id) {
    if (id.startsWith(u'`')) {
        const qsizetype close = id.indexOf(u'`', 1);
        return className(id.left(close + 1));
    }
    const qsizetype tilde = id.indexOf(u'~');
    return tilde < 0 ? id : id.left(tilde);
}

// Sets the class's kind from an annotation (`<<interface>>`), or keeps any other annotation
// (`<<entity>>`, `<<record>>`) as its stereotype text.
void annotate(ClassEntity& entity, const QString& annotation) {
    // An empty annotation changes nothing, which matters because block and classLine pass their
    // optional <<...>> capture even when none was written. A kind clears an earlier stereotype,
    // and a stereotype resets the kind to classKind, so the last annotation wins.
    if (const std::optional<ClassEntityKind> kind = kindByName(annotation)) {
        entity.kind = *kind;
        entity.stereotype.clear();
    } else if (!annotation.isEmpty()) {
        entity.kind = ClassEntityKind::classKind;
        entity.stereotype = annotation;
    }
}

ClassRelation relationFrom(const QRegularExpressionMatch& m) {
    ClassRelation relation;
    relation.from = cutGeneric(m.captured(1));
    relation.to = cutGeneric(m.captured(5));
    const QString arrow = m.captured(3);
    // The order of the tests decides the type. `<|--|>` starts with `<|--` and so is inheritance,
    // `o--o` and `--o` are aggregation, `<-->` is association and `<..>` is dependency. Only a
    // bare `..` or `--` falls through, to dashedLink or link.
    if (arrow.startsWith(u"<|--") || arrow == u"--|>")
        relation.type = RelationType::inheritance;
    else if (arrow.startsWith(u"<|..") || arrow == u"..|>")
        relation.type = RelationType::realization;
    else if (arrow.contains(u'*'))
        relation.type = RelationType::composition;
    else if (arrow.startsWith(u'o') || arrow.endsWith(u'o'))
        relation.type = RelationType::aggregation;
    else if (arrow == u"-->" || arrow.startsWith(u"<--"))
        relation.type = RelationType::association;
    else if (arrow == u"..>" || arrow.startsWith(u"<.."))
        relation.type = RelationType::dependency;
    else if (arrow == u"..")
        relation.type = RelationType::dashedLink;
    else
        relation.type = RelationType::link;
    // The marker side follows the arrow's first character: `<|--` marks from, while `--|>` starts
    // with '-' and marks to. Both ends are marked only when the first and last characters are both
    // marker characters, as in `*--*` or `<-->`; `<--` ends in '-' and marks from alone.
    const QChar first = arrow.front();
    relation.markerAtFrom = first == u'<' || first == u'*' || first == u'o';
    const QChar last = arrow.back();
    relation.markerAtBoth = relation.markerAtFrom && (last == u'>' || last == u'*' || last == u'o');
    if (m.hasCaptured(2))
        relation.fromCardinality = m.captured(2);
    if (m.hasCaptured(4))
        relation.toCardinality = m.captured(4);
    if (m.hasCaptured(6) && !m.captured(6).isEmpty())
        relation.label = diagramText(m.captured(6));
    return relation;
}

// Everything from the first %% on is cut before trimming, so a line holding only a comment becomes
// empty and the callers skip it.
QString stripComment(QStringView line) {
    const qsizetype comment = line.indexOf(QStringLiteral("%%"));
    if (comment >= 0)
        line = line.left(comment);
    return syntax::trimmed(line).toString();
}

} // namespace

// Reads in this order: the visibility symbol, then a leading `$`, then a leading `*`, then
// trailing classifiers. Text containing '(' is a method whose type is whatever follows the last
// ')'. For example, `+calc(int x) : double$` gives public and static, with text `calc(int x)` and
// type `double`. Other members are split on whitespace. Returns nullopt when nothing is left, as
// for `;` or `$` alone.
std::optional<ClassMember> ClassDiagramParser::parseMember(const QString& raw) {
    QString text = syntax::trimmed(raw);
    if (text.endsWith(u';'))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;
    ClassMember member;
    const QChar first = text.front();
    if (first == u'+' || first == u'-' || first == u'#' || first == u'~') {
        member.hasVisibility = true;
        member.visibility = first == u'+'   ? MemberVisibility::public_
                            : first == u'-' ? MemberVisibility::private_
                            : first == u'#' ? MemberVisibility::protected_
                                            : MemberVisibility::package;
        text = syntax::trimmed(text.mid(1));
    }
    if (text.startsWith(u'$')) {
        member.isStatic = true;
        text = syntax::trimmed(text.mid(1));
    }
    if (text.startsWith(u'*')) {
        member.isAbstract = true;
        text = syntax::trimmed(text.mid(1));
    }
    // Classifiers may also follow the member: `someMethod()$`, `someMethod()*`.
    while (text.endsWith(u'$') || text.endsWith(u'*')) {
        (text.endsWith(u'$') ? member.isStatic : member.isAbstract) = true;
        text = syntax::trimmed(text.chopped(1));
    }
    if (text.isEmpty())
        return std::nullopt;
    if (text.contains(u'(')) {
        member.isMethod = true;
        const qsizetype close = text.lastIndexOf(u')');
        if (close >= 0 && close < text.size() - 1) {
            QString type = syntax::trimmed(text.mid(close + 1));
            if (type.startsWith(u':'))
                type = syntax::trimmed(type.mid(1));
            // Classifiers may sit on either side of the type (`: $int` or `: int*`), so both ends
            // are stripped; a type made only of classifiers is dropped.
            while (type.startsWith(u'$') || type.startsWith(u'*')) {
                (type.startsWith(u'$') ? member.isStatic : member.isAbstract) = true;
                type = syntax::trimmed(type.mid(1));
            }
            while (type.endsWith(u'$') || type.endsWith(u'*')) {
                (type.endsWith(u'$') ? member.isStatic : member.isAbstract) = true;
                type = syntax::trimmed(type.chopped(1));
            }
            member.text = text.left(close + 1);
            if (!type.isEmpty())
                member.type = type;
        } else {
            member.text = text;
        }
        return member;
    }
    static const QRegularExpression spaces(QStringLiteral(R"re(\s+)re"));
    const QStringList words = text.split(spaces, Qt::SkipEmptyParts);
    // With one word, `id:int` splits at the colon into text id and type int, while `:int` or `id:`
    // stay whole as the name. With several words, `id: int` puts the name first, and `List~int~
    // items` takes the first word as the type and the rest as the name.
    if (words.size() == 1) {
        // `name:type` without spaces.
        const qsizetype colon = words[0].indexOf(u':');
        if (colon > 0 && colon < words[0].size() - 1) {
            member.text = words[0].left(colon);
            member.type = words[0].mid(colon + 1);
        } else {
            member.text = words[0];
        }
    } else if (words[0].endsWith(u':')) {
        // `name: Type`, as TypeScript writes it.
        member.text = words[0].chopped(1);
        member.type = words.mid(1).join(u' ');
    } else {
        member.type = words[0];
        member.text = words.mid(1).join(u' ');
    }
    return member;
}

ClassDiagramModel ClassDiagramParser::parse(const QString& source) const {
    const Patterns& p = patterns();
    ClassDiagramModel model;
    const QStringList lines = syntax::withValidSurrogates(source).split(u'\n');
    bool header = false;
    bool any = false;
    QRegularExpressionMatch m;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = stripComment(lines[i]);
        if (line.isEmpty())
            continue;
        // Until the header has matched, every non-empty line is consumed here, so a source without
        // a classDiagram line ends with any still false and throws.
        if (!header) {
            header = p.header.match(line).hasMatch();
            continue;
        }
        if (p.ignored.match(line).hasMatch())
            continue;
        // A note ensures its class exists but does not set any, so a source holding only notes
        // still throws.
        if ((m = p.noteFor.match(line)).hasMatch()) {
            model.classes.ensure(className(m.captured(1)));
            model.notes.append(ClassNote{className(m.captured(1)), diagramText(m.captured(2))});
        } else if ((m = p.note.match(line)).hasMatch()) {
            model.notes.append(ClassNote{std::nullopt, diagramText(m.captured(1))});
        } else if ((m = p.annotation.match(line)).hasMatch()) {
            annotate(model.classes.ensure(className(m.captured(2))), m.captured(1));
            any = true;
        } else if ((m = p.block.match(line)).hasMatch()) {
            ClassEntity entity;
            entity.id = className(m.captured(1));
            const ClassEntity* existing = model.classes.find(entity.id);
            entity.label = m.hasCaptured(3) && !m.captured(3).isEmpty() ? m.captured(3)
                           : existing                                   ? existing->label
                                                                        : entity.id;
            QString annotation = m.captured(4);
            // Members may follow the brace on the same line, and the block may close there.
            QStringList body;
            // Group 5 is whatever follows the '{'. For `class A { +x }` it is `+x }`, which is cut
            // to `+x ` and marks the block as closed on this line.
            QString rest = m.captured(5);
            bool closed = false;
            if (rest.endsWith(u'}')) {
                rest.chop(1);
                closed = true;
            }
            if (!syntax::trimmed(rest).isEmpty())
                body.append(rest);
            // While the block is open, lines are collected until a lone '}' line. The break leaves
            // i on that line, and the outer ++i steps past it. Without a '}', the block runs to
            // the end of the source.
            for (++i; !closed && i < lines.size(); ++i) {
                const QString bodyLine = stripComment(lines[i]);
                if (p.close.match(bodyLine).hasMatch())
                    break;
                if (!bodyLine.isEmpty())
                    body.append(bodyLine);
            }
            // In the closed case the loop body never runs, but its ++i still did, so i is stepped
            // back to the block line and the outer loop resumes at the next one.
            if (closed)
                --i;
            for (const QString& b : body) {
                // A <<...>> line inside the body overrides the one in the header, and the last
                // such line wins.
                QRegularExpressionMatch a = p.bodyAnnotation.match(b);
                if (a.hasMatch()) {
                    annotation = a.captured(1);
                } else if (const std::optional<ClassMember> member = parseMember(b)) {
                    entity.members.append(*member);
                }
            }
            if (existing) {
                entity.kind = existing->kind;
                entity.stereotype = existing->stereotype;
            }
            annotate(entity, annotation);
            if (m.hasCaptured(2))
                entity.generic = m.captured(2);
            else if (existing)
                entity.generic = existing->generic;
            model.classes.insertOrReplace(entity);
            any = true;
        } else if ((m = p.classLine.match(line)).hasMatch()) {
            // Unlike a block, this updates the entity in place, so members already collected are
            // kept.
            ClassEntity& entity = model.classes.ensure(className(m.captured(1)));
            if (m.hasCaptured(2))
                entity.generic = m.captured(2);
            if (m.hasCaptured(3) && !m.captured(3).isEmpty())
                entity.label = m.captured(3);
            annotate(entity, m.captured(4));
            any = true;
        } else if ((m = p.relation.match(line)).hasMatch()) {
            const ClassRelation relation = relationFrom(m);
            model.classes.ensure(relation.from);
            model.classes.ensure(relation.to);
            model.relations.append(relation);
            any = true;
        } else if ((m = p.member.match(line)).hasMatch()) {
            // `Class : member` adds one member, creating the class if needed; any is set even when
            // parseMember rejects the text.
            ClassEntity& entity = model.classes.ensure(className(m.captured(1)));
            if (const std::optional<ClassMember> member = parseMember(m.captured(2)))
                entity.members.append(*member);
            any = true;
        }
    }
    if (!any || model.classes.isEmpty())
        throw DiagramFormatError(QStringLiteral("Empty or invalid class diagram"));
    return model;
}

} // namespace quenda::diagrams
