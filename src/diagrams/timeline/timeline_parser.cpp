/*
 * Reads timeline source line by line into a TimelineModel. Each line loses its %% comment and
 * trailing whitespace. Lines before the timeline header are skipped, and later lines are tried in
 * turn against the title, side, style, section and event patterns. An event line also consumes the
 * colon lines and indented lines that follow it, moving the outer index past them. Each event
 * carries the section declared most recently, and a source that yields no events throws
 * DiagramFormatError with the source appended.
 */
#include "diagrams/timeline/timeline_parser.h"

#include "diagrams/core/diagram_syntax.h"
#include "diagrams/error/mermaid_diagram_error.h"
#include "diagrams/sequence/sequence_parser.h"

#include <cmath>

namespace quenda::diagrams {

namespace {

using syntax::ecmaRegex;

// Compiled once, through the function-local static in patterns().
struct Patterns {
    QRegularExpression header = ecmaRegex(R"re(^\s*timeline\s*$)re", true);
    QRegularExpression title = ecmaRegex(R"re(^\s*title\s+(.+?)\s*$)re", true);
    QRegularExpression side = ecmaRegex(R"re(^\s*side\s+(alternating|left|right)\s*$)re", true);
    QRegularExpression style = ecmaRegex(R"re(^\s*style\s+(.+?)\s*$)re", true);
    QRegularExpression section = ecmaRegex(R"re(^\s*section\s+(.+?)\s*$)re");
    // The period is everything before the first colon. The rest may hold further colons and is
    // split into separate events by addEvents.
    QRegularExpression event = ecmaRegex(R"re(^\s*([^:]+?)\s*:\s*(.+?)\s*$)re");
    // Two or more leading whitespace characters before text mark a continuation line.
    QRegularExpression indented = ecmaRegex(R"re(^\s{2,}\S)re");

    // Ends an event's continuation run: any line that parses as a statement of its own is not
    // treated as continuation.
    bool isStatement(const QString& line) const {
        return title.match(line).hasMatch() || section.match(line).hasMatch() ||
               event.match(line).hasMatch() || side.match(line).hasMatch() || style.match(line).hasMatch() ||
               header.match(line).hasMatch();
    }
};

const Patterns& patterns() {
    static const Patterns instance;
    return instance;
}

// Cuts at the first %% wherever it appears, then strips trailing whitespace; leading whitespace is
// kept.
QString prepared(QStringView raw) {
    const qsizetype comment = raw.indexOf(QStringLiteral("%%"));
    if (comment >= 0)
        raw = raw.left(comment);
    qsizetype end = raw.size();
    while (end > 0 && syntax::isSpace(raw.at(end - 1)))
        --end;
    return raw.left(end).toString();
}

} // namespace

// Commas and semicolons separate pieces just as spaces do, so "cardSpacing=24, marker=outlined"
// gives two pieces. Keys and values are lowercased, and unknown keys or unusable values are
// ignored.
void TimelineParser::applyStyle(const QString& text, TimelineStyle* style) {
    static const QRegularExpression spaces(QStringLiteral(R"re(\s+)re"));
    QString spaced = text;
    spaced.replace(u',', u' ').replace(u';', u' ');
    for (const QString& piece : spaced.split(spaces, Qt::SkipEmptyParts)) {
        const qsizetype eq = piece.indexOf(u'=');
        // eq < 1 rejects a missing '=' (-1) and an empty key; the second test rejects an empty
        // value.
        if (eq < 1 || eq == piece.size() - 1)
            continue;
        const QString key = syntax::trimmed(piece.left(eq)).toLower();
        const QString value = syntax::trimmed(piece.mid(eq + 1)).toLower();
        bool ok = false;
        if (key == u"cardspacing") {
            const double v = value.toDouble(&ok);
            // Non-numeric, infinite and negative spacings are ignored, and large ones are capped
            // at 1000.
            if (ok && std::isfinite(v) && v >= 0)
                style->cardSpacing = qMin(v, 1000.0);
        } else if (key == u"axiswidth") {
            const double v = value.toDouble(&ok);
            // The axis width must be positive and is capped at 50.
            if (ok && std::isfinite(v) && v > 0)
                style->axisWidth = qMin(v, 50.0);
        } else if (key == u"marker") {
            if (value == u"filled")
                style->marker = TimelineMarkerStyle::filled;
            if (value == u"outlined")
                style->marker = TimelineMarkerStyle::outlined;
        }
    }
}

TimelineModel TimelineParser::parse(const QString& source) const {
    const Patterns& p = patterns();
    TimelineModel model;
    const QStringList raw = syntax::withValidSurrogates(source).split(u'\n');
    bool header = false;
    std::optional<QString> section;
    QRegularExpressionMatch m;
    // Empty pieces, or an empty period, add nothing, so "2021 : : A" yields one event.
    auto addEvents = [&](const QString& period, const QString& text) {
        // "A : B" after the period: one event each.
        for (const QString& part : text.split(u':')) {
            const QString t = diagramText(syntax::trimmed(part));
            if (!period.isEmpty() && !t.isEmpty())
                model.events.append(TimelineEvent{period, t, section});
        }
    };
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QString line = syntax::trimmed(prepared(raw[i]));
        if (line.isEmpty())
            continue;
        // Every line up to and including the header is swallowed. Once header is true this branch
        // is never entered again.
        if (!header) {
            header = p.header.match(line).hasMatch();
            continue;
        }
        // The order matters: title, side and style are tried before event, so "title a : b"
        // becomes a title rather than an event.
        if ((m = p.title.match(line)).hasMatch()) {
            model.title = syntax::trimmed(m.captured(1));
        } else if ((m = p.side.match(line)).hasMatch()) {
            const QString mode = m.captured(1).toLower();
            model.sideMode = mode == u"left"    ? TimelineSideMode::left
                             : mode == u"right" ? TimelineSideMode::right
                                                : TimelineSideMode::alternating;
        } else if ((m = p.style.match(line)).hasMatch()) {
            applyStyle(m.captured(1), &model.style);
        } else if ((m = p.section.match(line)).hasMatch()) {
            section = syntax::trimmed(m.captured(1));
        } else if ((m = p.event.match(line)).hasMatch()) {
            const QString period = diagramText(syntax::trimmed(m.captured(1)));
            // first marks where this line's events begin, so an indented line only extends an
            // event added by this line or its colon lines.
            const qsizetype first = model.events.size();
            addEvents(period, m.captured(2));
            // Continuation lines: ": more" adds an event for the same period; an indented line
            // continues the last event's text.
            for (qsizetype j = i + 1; j < raw.size(); ++j) {
                const QString next = prepared(raw[j]);
                const QString trimmedNext = syntax::trimmed(next);
                // Blank lines are consumed and do not end the run.
                if (trimmedNext.isEmpty()) {
                    i = j;
                    continue;
                }
                const bool colonLine = trimmedNext.startsWith(u':');
                // A colon line always continues the run. Any other line that is a statement ends
                // it before the indentation test.
                if (!colonLine && p.isStatement(trimmedNext))
                    break;
                // Indentation is tested on the raw line, because trimmedNext has lost its leading
                // whitespace.
                if (!colonLine && !p.indented.match(raw[j]).hasMatch())
                    break;
                // Moving i past each consumed line keeps the outer loop from reading it again.
                i = j;
                if (colonLine) {
                    addEvents(period, trimmedNext.mid(1));
                } else if (model.events.size() > first) {
                    model.events.back().text += u'\n' + diagramText(trimmedNext);
                }
            }
        }
    }
    if (model.events.isEmpty())
        throw DiagramFormatError(QStringLiteral("No timeline events found in input:\n") + source);
    return model;
}

} // namespace quenda::diagrams
