/*
 * Turns pie source text into a PieModel line by line, and formats the percentage and legend
 * strings that the renderer also uses. Each trimmed, non-empty line is tried against the header,
 * showData, title and section patterns in that order, and lines that match none are skipped.
 * Sections keep their source order. A number that fails to parse, or input without any section,
 * throws DiagramFormatError.
 */
#include "diagrams/pie/pie_parser.h"

#include "diagrams/core/diagram_syntax.h"
#include "diagrams/error/mermaid_diagram_error.h"

#include <cmath>

namespace quenda::diagrams {

namespace {

using syntax::ecmaRegex;

struct Patterns {
    // `pie`, `pie showData`, `pie title X`, `pie showData title X`.
    QRegularExpression header = ecmaRegex(R"re(^pie(\s+showData)?(?:\s+title\s+(.+))?\s*$)re", true);
    QRegularExpression showData = ecmaRegex(R"re(^showData\s*$)re", true);
    QRegularExpression title = ecmaRegex(R"re(^title\s+(.+)$)re", true);
    QRegularExpression section = ecmaRegex(R"re(^"([^"]+)"\s*:\s*([\d.]+)$)re");
};

// Compiled once, on the first call, as a function-local static.
const Patterns& patterns() {
    static const Patterns instance;
    return instance;
}

} // namespace

QString piePercent(double fraction) {
    // One decimal place: 0.256 gives "25.6%".
    return QString::number(fraction * 100, 'f', 1) + u'%';
}

QString pieLegendText(const PieArc& arc, bool showData) {
    QString text = arc.label;
    // Format 'g' with 12 digits prints 3 as "3" and 2.5 as "2.5", with no trailing zeros.
    if (showData)
        text += QStringLiteral(" [") + QString::number(arc.value, 'g', 12) + u']';
    return text + QStringLiteral(" (") + piePercent(arc.fraction) + u')';
}

PieModel PieParser::parse(const QString& source) const {
    const Patterns& p = patterns();
    PieModel model;
    QRegularExpressionMatch m;
    const QString text = syntax::withValidSurrogates(source);
    for (const QStringView raw : QStringView(text).split(u'\n')) {
        const QString line = syntax::trimmed(raw).toString();
        if (line.isEmpty())
            continue;
        // The header is tried first, so "pie showData title Sales" sets both fields. A later
        // standalone title line overwrites the title.
        if ((m = p.header.match(line)).hasMatch()) {
            if (m.hasCaptured(1))
                model.showData = true;
            if (m.hasCaptured(2))
                model.title = syntax::trimmed(m.captured(2));
        } else if (p.showData.match(line).hasMatch()) {
            model.showData = true;
        } else if ((m = p.title.match(line)).hasMatch()) {
            model.title = syntax::trimmed(m.captured(1));
        } else if ((m = p.section.match(line)).hasMatch()) {
            bool ok = false;
            const QString number = m.captured(2);
            const double value = number.toDouble(&ok);
            if (!ok || !std::isfinite(value))
                throw DiagramFormatError(QStringLiteral("Invalid number in pie chart: ") + number);
            model.sections.append(PieSection{m.captured(1), value});
        }
    }
    // The whole source goes into the message to help locate the problem.
    if (model.sections.isEmpty())
        throw DiagramFormatError(QStringLiteral("No pie sections found in input:\n") + source);
    return model;
}

} // namespace quenda::diagrams
