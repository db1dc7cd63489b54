#include "markdown/parser/html_lite.h"

#include "markdown/parser/text_chars.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace quenda::markdown {

namespace {

const QString kBlockTags = QStringLiteral(
    "p|div|center|details|summary|span|picture|source|section|article|header|footer|nav|table|thead|tbody|"
    "tr|td|th|ul|ol|li|h[1-6]|b|strong|i|em|sub|sup|kbd|font|small|big|u|a|img|br|hr");

QString attribute(const QString& tag, const QString& name) {
    const QRegularExpression re(
        QStringLiteral(R"re(\b%1\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(tag);
    if (!m.hasMatch())
        return {};
    for (int g = 1; g <= 3; ++g)
        if (m.capturedStart(g) >= 0)
            return m.captured(g);
    return {};
}

// The text in Unicode superscript or subscript characters (x<sup>2</sup> as x², H<sub>2</sub>O as
// H₂O), or a null string when one of its characters has no such form.
QString scriptCharacters(const QString& text, bool super) {
    static const QString plain = QStringLiteral("0123456789+-=()ni");
    static const QString sup = QString::fromUtf8("⁰¹²³⁴⁵⁶⁷⁸⁹⁺⁻⁼⁽⁾ⁿⁱ");
    static const QString sub = QString::fromUtf8("₀₁₂₃₄₅₆₇₈₉₊₋₌₍₎ₙᵢ");
    QString out;
    for (QChar c : text.trimmed()) {
        const qsizetype i = plain.indexOf(c == QChar(0x2212) ? QLatin1Char('-') : c);
        if (i < 0)
            return {};
        out += (super ? sup : sub).at(i);
    }
    return out.isEmpty() ? QString() : out;
}

// <img>, <a href>…</a> and <br> in a piece of text outside code.
QString inlineTags(QString s, bool tableRow) {
    static const QRegularExpression img(QStringLiteral(R"(<img\b[^>]*>)"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression link(QStringLiteral(R"(<a\b([^>]*)>(.*?)</a\s*>)"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression br(QStringLiteral(R"(<br\s*/?>)"),
                                       QRegularExpression::CaseInsensitiveOption);
    if (!s.contains(QLatin1Char('<')))
        return s;
    QString out;
    qsizetype at = 0;
    for (auto it = img.globalMatch(s); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString src = attribute(m.captured(0), QStringLiteral("src"));
        out += s.mid(at, m.capturedStart() - at);
        if (!src.isEmpty())
            out += QStringLiteral("![%1](%2)").arg(attribute(m.captured(0), QStringLiteral("alt")), src);
        at = m.capturedEnd();
    }
    s = out + s.mid(at);
    out.clear();
    at = 0;
    for (auto it = link.globalMatch(s); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString href = attribute(m.captured(1), QStringLiteral("href"));
        const QString inner = m.captured(2).trimmed();
        out += s.mid(at, m.capturedStart() - at);
        if (!inner.isEmpty())
            out += href.isEmpty() ? inner : QStringLiteral("[%1](%2)").arg(inner, href);
        at = m.capturedEnd();
    }
    s = out + s.mid(at);
    // Inline formatting tags with their closing tag on the same line read as the Markdown they
    // mean; spans and other purely visual tags go and leave their text.
    static const QRegularExpression strong(QStringLiteral(R"(<(b|strong)\b[^>]*>\s*(.+?)\s*</\1\s*>)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression emphasis(QStringLiteral(R"(<(i|em)\b[^>]*>\s*(.+?)\s*</\1\s*>)"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression code(QStringLiteral(R"(<(code|kbd|tt|samp)\b[^>]*>([^`<]+?)</\1\s*>)"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression struck(QStringLiteral(R"(<(s|del|strike)\b[^>]*>\s*(.+?)\s*</\1\s*>)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression marked(QStringLiteral(R"(<mark\b[^>]*>\s*(.+?)\s*</mark\s*>)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression underlined(QStringLiteral(R"(<(u|ins)\b[^>]*>(.+?)</\1\s*>)"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Other inline elements leave their text when they open and close on the line, and so do
    // block elements ("a <div> element" or "List<b>" in a sentence stays); purely visual tags
    // always go.
    static const QRegularExpression visual(QStringLiteral(R"(</?(?:span|font|small|big|wbr|nobr)\b[^<>]*>)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression pairedInline(
        QStringLiteral(
            R"(<(abbr|acronym|cite|dfn|q|var|time|data|bdi|bdo|label|tt|samp|center|sup|sub)\b[^<>]*>)"
            R"((.*?)</\1\s*>)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression pairedBlock(
        QStringLiteral(
            R"(<(div|p|section|article|aside|header|footer|nav|figure|figcaption|blockquote|pre)\b[^<>]*>(.*?)</\1\s*>)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression script(QStringLiteral(R"(<(sup|sub)\b[^>]*>([^<]{1,200})</\1\s*>)"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (s.contains(QLatin1Char('<'))) {
        out.clear();
        at = 0;
        for (auto it = script.globalMatch(s); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const bool super = m.captured(1).compare(QLatin1String("sup"), Qt::CaseInsensitive) == 0;
            QString shown = scriptCharacters(m.captured(2), super);
            // Other text (1<sup>st</sup>, x<sub>max</sub>) is raised or lowered by the view.
            if (shown.isNull())
                shown = QChar(super ? kSuperscriptOpen : kSubscriptOpen) + m.captured(2) + QChar(kSpanClose);
            out += s.mid(at, m.capturedStart() - at) + shown;
            at = m.capturedEnd();
        }
        s = out + s.mid(at);
        s.replace(code, QStringLiteral("`\\2`"));
        s.replace(strong, QStringLiteral("**\\2**"));
        s.replace(emphasis, QStringLiteral("*\\2*"));
        s.replace(struck, QStringLiteral("~~\\2~~"));
        s.replace(marked, QStringLiteral("==\\1=="));
        s.replace(underlined, QString(QChar(kUnderlineOpen)) + QStringLiteral("\\2") + QChar(kSpanClose));
        s.replace(pairedBlock, QStringLiteral("\\2"));
        s.replace(pairedInline, QStringLiteral("\\2"));
        s.remove(visual);
    }
    // In a table row a break is a line separator inside the cell: a new line would end the row.
    s.replace(br, tableRow ? QString(QChar(QChar::LineSeparator)) : QStringLiteral("  \n"));
    return s;
}

// A line of block HTML: its tags go; headings keep their level, summaries and bold tags their weight.
QString blockLine(QString line) {
    static const QRegularExpression heading(
        QStringLiteral(R"(^\s*<h([1-6])\b[^>]*>(.*?)(?:</h[1-6]\s*>)?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression summary(QStringLiteral(R"(<summary\b[^>]*>(.*?)</summary\s*>)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bold(QStringLiteral(R"(</?(?:b|strong)\s*>)"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral(R"(</?(?:%1)\b[^>]*>)").arg(kBlockTags),
                                        QRegularExpression::CaseInsensitiveOption);
    // A heading on one line keeps its level; one whose content follows on other lines (centred
    // logos and titles) is only its content.
    if (const QRegularExpressionMatch m = heading.match(line);
        m.hasMatch() && !m.captured(2).trimmed().isEmpty())
        line = QString(m.captured(1).toInt(), QLatin1Char('#')) + QLatin1Char(' ') + m.captured(2);
    line.replace(summary, QStringLiteral("**\\1**"));
    line.replace(bold, QStringLiteral("**"));
    line = inlineTags(line, false);
    line.remove(tag);
    return line;
}

bool startsWithBlockTag(QStringView line) {
    // Block elements only: a line that starts with <a>, <img> or <br> is prose.
    static const QString blocks =
        QStringLiteral("p|div|center|details|summary|section|article|header|footer|nav|"
                       "table|thead|tbody|tr|td|th|ul|ol|li|h[1-6]|picture|source|hr");
    static const QRegularExpression re(QStringLiteral(R"(^ {0,3}</?(?:%1)(?:\s|/?>|$))").arg(blocks),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(line.toString()).hasMatch();
}

// A line outside fences, with its inline code spans left as they are.
QString proseLine(const QString& line, bool inHtmlBlock) {
    if (!line.contains(QLatin1Char('<')))
        return line;
    const bool tableRow = line.trimmed().startsWith(QLatin1Char('|'));
    QString out;
    qsizetype at = 0;
    while (at < line.size()) {
        const qsizetype tick = line.indexOf(QLatin1Char('`'), at);
        const qsizetype close = tick < 0 ? -1 : line.indexOf(QLatin1Char('`'), tick + 1);
        const qsizetype plainEnd = close < 0 ? line.size() : tick;
        const QString plain = line.mid(at, plainEnd - at);
        out += inHtmlBlock ? blockLine(plain) : inlineTags(plain, tableRow);
        if (close < 0)
            break;
        out += line.mid(tick, close + 1 - tick);
        at = close + 1;
    }
    return out;
}

} // namespace

namespace {

// Follows code fences line by line (``` or ~~~, three or more, at any indentation, closed by the
// same mark at least as many times): `open` is the fence that is open, empty when none. True when
// the line opens or closes one.
bool followFence(QStringView line, QString& open) {
    const QStringView t = trimmedView(line);
    if (t.size() < 3 || (t[0] != u'`' && t[0] != u'~'))
        return false;
    qsizetype run = 0;
    while (run < t.size() && t[run] == t[0])
        ++run;
    if (run < 3)
        return false;
    if (open.isEmpty()) {
        if (t[0] == u'`' && t.mid(run).contains(u'`'))
            return false;
        open = QString(run, t[0]);
        return true;
    }
    if (t[0] == open[0] && run >= open.size() && run == t.size()) {
        open.clear();
        return true;
    }
    return false;
}

QString processLine(QString line, HtmlSimplifier::State& state) {
    static const QRegularExpression comment(QStringLiteral(R"(<!--[\s\S]*?-->)"));
    if (followFence(line, state.fence) || !state.fence.isEmpty())
        return line;
    if (state.inComment) {
        const qsizetype end = line.indexOf(QLatin1String("-->"));
        if (end < 0)
            return {};
        line = line.mid(end + 3);
        state.inComment = false;
    }
    if (line.contains(QLatin1String("<!--"))) {
        line.remove(comment);
        const qsizetype open = line.indexOf(QLatin1String("<!--"));
        if (open >= 0) {
            line.truncate(open);
            state.inComment = true;
        }
    }
    if (line.trimmed().isEmpty())
        state.inHtmlBlock = false;
    else if (startsWithBlockTag(line))
        state.inHtmlBlock = true;
    QString shown = proseLine(line, state.inHtmlBlock);
    // Block HTML is indented freely: its content must not read as indented code.
    if (state.inHtmlBlock) {
        qsizetype lead = 0;
        while (lead < shown.size() && (shown[lead] == QLatin1Char(' ') || shown[lead] == QLatin1Char('\t')))
            ++lead;
        shown.remove(0, lead);
    }
    return shown;
}

} // namespace

// Reference links as READMEs write them: "[text][label]", "[text][]", "[label]" and their images,
// with "[label]: url" definitions on lines of their own (which are not shown). Each becomes an
// inline link or image; a label without a definition stays as written. Code is left alone.
QString resolveReferenceLinks(const QString& markdown) {
    // Cheap first: a line that starts like a definition.
    static const QRegularExpression anyDefinition(QStringLiteral(R"re(^ {0,3}\[[^\]\n^][^\]\n]*\]:)re"),
                                                  QRegularExpression::MultilineOption);
    if (!markdown.contains(QLatin1String("]:")) || !anyDefinition.match(markdown).hasMatch())
        return markdown;
    static const QRegularExpression definition(QStringLiteral(
        R"re(^ {0,3}\[([^\]\[^][^\]\[]{0,998})\]:[ \t]*<?([^\s<>]+)>?(?:[ \t]+(?:"[^"]*"|'[^']*'|\([^)]*\)))?[ \t]*$)re"));
    auto key = [](const QString& label) { return label.simplified().toCaseFolded(); };
    QStringList lines = markdown.split(QLatin1Char('\n'));
    QHash<QString, QString> urls;
    std::vector<bool> dropped(size_t(lines.size()), false);
    QString fence;
    bool afterBreak = true; // a definition cannot interrupt a paragraph
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (followFence(line, fence)) {
            afterBreak = false;
            continue;
        }
        if (!fence.isEmpty())
            continue;
        if (afterBreak) {
            if (const QRegularExpressionMatch m = definition.match(line); m.hasMatch()) {
                const QString label = key(m.captured(1));
                if (!label.isEmpty() && !urls.contains(label))
                    urls.insert(label, m.captured(2));
                dropped[size_t(i)] = true;
                continue;
            }
        }
        afterBreak = line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'));
    }
    if (urls.isEmpty())
        return markdown;
    // Full and collapsed references; the text may hold an image already made inline (badges).
    static const QRegularExpression full(
        QStringLiteral(R"re((!?)\[((?:!\[[^\]]*\]\([^)\s]*\)|[^\[\]])*)\]\[([^\]\[]*)\])re"));
    static const QRegularExpression shortcut(QStringLiteral(R"re((!?)\[([^\]\[^][^\]\[]*)\](?![(\[:]))re"));
    auto resolve = [&](const QString& text) {
        QString s = text;
        for (int pass = 0; pass < 3; ++pass) {
            QString out;
            qsizetype at = 0;
            for (auto it = full.globalMatch(s); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                const QString label = key(m.captured(3).isEmpty() ? m.captured(2) : m.captured(3));
                const auto url = urls.constFind(label);
                if (url == urls.constEnd())
                    continue;
                out += s.mid(at, m.capturedStart() - at) +
                       QStringLiteral("%1[%2](%3)").arg(m.captured(1), m.captured(2), *url);
                at = m.capturedEnd();
            }
            if (at == 0)
                break;
            s = out + s.mid(at);
        }
        QString out;
        qsizetype at = 0;
        for (auto it = shortcut.globalMatch(s); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Not the text of an inline link or image already made.
            if (m.capturedStart() > 0 && s.at(m.capturedStart() - 1) == QLatin1Char('['))
                continue;
            const auto url = urls.constFind(key(m.captured(2)));
            if (url == urls.constEnd())
                continue;
            out += s.mid(at, m.capturedStart() - at) +
                   QStringLiteral("%1[%2](%3)").arg(m.captured(1), m.captured(2), *url);
            at = m.capturedEnd();
        }
        return at == 0 ? s : out + s.mid(at);
    };
    fence.clear();
    QStringList kept;
    kept.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (followFence(line, fence)) {
            kept << line;
            continue;
        }
        if (dropped[size_t(i)]) {
            kept << QString();
            continue;
        }
        if (!fence.isEmpty() || !line.contains(QLatin1Char('['))) {
            kept << line;
            continue;
        }
        // Outside inline code spans only.
        QString shown;
        qsizetype at = 0;
        while (at < line.size()) {
            const qsizetype tick = line.indexOf(QLatin1Char('`'), at);
            const qsizetype close = tick < 0 ? -1 : line.indexOf(QLatin1Char('`'), tick + 1);
            const qsizetype plainEnd = close < 0 ? line.size() : tick;
            shown += resolve(line.mid(at, plainEnd - at));
            if (close < 0)
                break;
            shown += line.mid(tick, close + 1 - tick);
            at = close + 1;
        }
        kept << shown;
    }
    return kept.join(QLatin1Char('\n'));
}

// A link whose text a hard-wrapped paragraph breaks over two lines ("[hosted on" and
// "GitHub](url)"): the two lines are joined, so that the link reads as one.
QString joinWrappedLinks(const QString& markdown) {
    if (!markdown.contains(QLatin1String("](")))
        return markdown;
    QStringList lines = markdown.split(QLatin1Char('\n'));
    QString fence;
    bool changed = false;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString& line = lines[i];
        if (followFence(line, fence) || !fence.isEmpty())
            continue;
        const qsizetype open = line.lastIndexOf(QLatin1Char('['));
        if (open < 0 || line.indexOf(QLatin1Char(']'), open) >= 0 || line.contains(QLatin1Char('`')) ||
            line.trimmed().startsWith(QLatin1Char('#')) || line.trimmed().startsWith(QLatin1Char('|')))
            continue;
        const QString next = lines[i + 1].trimmed();
        const qsizetype close = next.indexOf(QLatin1String("]("));
        if (next.isEmpty() || close < 0 || next.left(close).contains(QLatin1Char('[')) ||
            next.left(close).contains(QLatin1Char(']')) || next.startsWith(QLatin1Char('>')) ||
            next.startsWith(QLatin1Char('|')) || next.startsWith(QLatin1Char('#')) ||
            next.startsWith(QLatin1String("- ")) || next.startsWith(QLatin1String("* ")) ||
            next.startsWith(QLatin1String("+ ")) || next.startsWith(QLatin1String("```")))
            continue;
        lines[i] = line + QLatin1Char(' ') + next;
        lines.removeAt(i + 1);
        changed = true;
        --i; // the joined line may open another link that the next line closes
    }
    return changed ? lines.join(QLatin1Char('\n')) : markdown;
}

QString simplifyHtml(const QString& markdown) {
    return joinWrappedLinks(resolveReferenceLinks(simplifyHtmlTags(markdown)));
}

QString simplifyHtmlTags(const QString& markdown) {
    if (!markdown.contains(QLatin1Char('<')))
        return markdown;
    HtmlSimplifier::State state;
    QStringList out;
    for (const QString& line : markdown.split(QLatin1Char('\n')))
        out << processLine(line, state);
    return out.join(QLatin1Char('\n'));
}

QString HtmlSimplifier::apply(const QString& markdown) {
    return joinWrappedLinks(resolveReferenceLinks(applyTags(markdown)));
}

QString HtmlSimplifier::applyTags(const QString& markdown) {
    if (!markdown.startsWith(_rawDone)) {
        _rawDone.clear();
        _outDone.clear();
        _state = {};
        _anyHtml = false;
    }
    // Nothing that looks like HTML yet: the text as it is (the common case, at no cost).
    if (!_anyHtml) {
        if (markdown.indexOf(QLatin1Char('<'), _rawDone.size()) < 0) {
            // Fences still count: an HTML line after them depends on whether one is open.
            qsizetype at = _rawDone.size();
            for (qsizetype nl = markdown.indexOf(QLatin1Char('\n'), at); nl >= 0;
                 nl = markdown.indexOf(QLatin1Char('\n'), at)) {
                followFence(QStringView(markdown).mid(at, nl - at), _state.fence);
                at = nl + 1;
            }
            _rawDone = markdown.left(at);
            _outDone = _rawDone;
            return markdown;
        }
        _anyHtml = true;
    }
    qsizetype at = _rawDone.size();
    for (qsizetype nl = markdown.indexOf(QLatin1Char('\n'), at); nl >= 0;
         nl = markdown.indexOf(QLatin1Char('\n'), at)) {
        _outDone += processLine(markdown.mid(at, nl - at), _state) + QLatin1Char('\n');
        at = nl + 1;
    }
    _rawDone = markdown.left(at);
    State open = _state;
    return _outDone + processLine(markdown.mid(at), open);
}

} // namespace quenda::markdown
