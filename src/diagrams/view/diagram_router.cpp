/*
 * Finds where a diagram's own text begins and which kind it is, and creates the pipeline for that
 * kind. bodyStart skips leading blank lines, `%%` lines and at most one closed front-matter block.
 * detectKind tests the text from that point against one keyword pattern per kind, in a fixed
 * order, and detect hands the first match to pipelineFor. An unknown kind yields null at each
 * step.
 */
#include "diagrams/view/diagram_router.h"

#include "diagrams/class_diagram/class_diagram_pipeline.h"
#include "diagrams/core/diagram_syntax.h"
#include "diagrams/er/er_diagram_pipeline.h"
#include "diagrams/flowchart/flowchart_pipeline.h"
#include "diagrams/gantt/gantt_pipeline.h"
#include "diagrams/pie/pie_pipeline.h"
#include "diagrams/sequence/sequence_pipeline.h"
#include "diagrams/state/state_diagram_pipeline.h"
#include "diagrams/timeline/timeline_pipeline.h"

#include <array>

namespace quenda::diagrams {

namespace {

struct KindPattern {
    QRegularExpression regex;
    DiagramKind kind;
};

const std::array<KindPattern, 8>& kindPatterns() {
    using syntax::ecmaRegex;
    // Built once and tested in this order, with the first match winning; each keyword must end at
    // a word boundary, so `pie` matches `pie title X` but not `pieChart`.
    static const std::array<KindPattern, 8> patterns{{
        {ecmaRegex(R"(^\s*pie\b)", true), DiagramKind::pie},
        {ecmaRegex(R"(^\s*(graph|flowchart)\b)", true), DiagramKind::flowchart},
        {ecmaRegex(R"(^\s*sequenceDiagram\b)", true), DiagramKind::sequence},
        {ecmaRegex(R"(^\s*stateDiagram(?:-v2)?\b)", true), DiagramKind::state},
        {ecmaRegex(R"(^\s*classDiagram\b)", true), DiagramKind::classDiagram},
        {ecmaRegex(R"(^\s*erDiagram\b)", true), DiagramKind::entityRelationship},
        {ecmaRegex(R"(^\s*timeline\b)", true), DiagramKind::timeline},
        {ecmaRegex(R"(^\s*gantt\b)", true), DiagramKind::gantt},
    }};
    return patterns;
}

} // namespace

qsizetype DiagramRouter::bodyStart(const QString& source) {
    // Blank lines, `%%` comment lines (the `%%{init: ...}%%` directive among them) and one
    // front-matter block (`---` ... `---`) may come before the keyword.
    qsizetype pos = 0;
    // Only the first front-matter block is skipped; a second `---` line is returned as the start
    // of the body.
    bool frontMatterAllowed = true;
    while (pos < source.size()) {
        // The last line may have no newline, in which case it ends at the end of the source.
        qsizetype end = source.indexOf(u'\n', pos);
        if (end < 0)
            end = source.size();
        const QStringView line = syntax::trimmed(QStringView(source).mid(pos, end - pos));
        // `%%` lines are skipped both before and after the front matter, e.g. an `%%{init: ...}%%`
        // line.
        if (line.isEmpty() || line.startsWith(u"%%")) {
            pos = end + 1;
            continue;
        }
        if (frontMatterAllowed && line == u"---") {
            // The block runs to the next line that is only `---`; without one it is no front matter.
            qsizetype next = end + 1;
            // Stays -1 when no closing `---` line follows.
            qsizetype close = -1;
            while (next < source.size()) {
                qsizetype lineEnd = source.indexOf(u'\n', next);
                if (lineEnd < 0)
                    lineEnd = source.size();
                if (syntax::trimmed(QStringView(source).mid(next, lineEnd - next)) == u"---") {
                    close = lineEnd;
                    break;
                }
                next = lineEnd + 1;
            }
            // With no closing line, the body begins at the opening `---` line instead of after it.
            if (close < 0)
                return pos;
            frontMatterAllowed = false;
            // Resumes after the closing line; when that line is the last one this lands past the
            // end, which the loop test and the final qMin handle.
            pos = close + 1;
            continue;
        }
        return pos;
    }
    // When the source holds only blank or comment lines, pos can end one past the end; qMin clamps
    // it, so "%%" with no newline gives 2, not 3.
    return qMin(pos, source.size());
}

std::optional<DiagramKind> DiagramRouter::detectKind(const QString& source) {
    // The patterns see only the text after the skipped lines, so a directive or front matter ahead
    // of the keyword does not hide it.
    const QString body = source.mid(bodyStart(source));
    for (const KindPattern& pattern : kindPatterns()) {
        if (pattern.regex.match(body).hasMatch())
            return pattern.kind;
    }
    return std::nullopt;
}

std::unique_ptr<DiagramPipeline> DiagramRouter::pipelineFor(DiagramKind kind) {
    switch (kind) {
    case DiagramKind::flowchart:
        return std::make_unique<FlowchartPipeline>();
    case DiagramKind::sequence:
        return std::make_unique<SequencePipeline>();
    case DiagramKind::classDiagram:
        return std::make_unique<ClassDiagramPipeline>();
    case DiagramKind::state:
        return std::make_unique<StateDiagramPipeline>();
    case DiagramKind::entityRelationship:
        return std::make_unique<ErDiagramPipeline>();
    case DiagramKind::pie:
        return std::make_unique<PiePipeline>();
    case DiagramKind::timeline:
        return std::make_unique<TimelinePipeline>();
    case DiagramKind::gantt:
        return std::make_unique<GanttPipeline>();
    }
    // Reached only for a value outside the listed kinds.
    return nullptr;
}

std::unique_ptr<DiagramPipeline> DiagramRouter::detect(const QString& source) {
    const std::optional<DiagramKind> kind = detectKind(source);
    // Each call returns a new pipeline owned by the caller.
    return kind ? pipelineFor(*kind) : nullptr;
}

} // namespace quenda::diagrams
