#include "diagrams/view/diagram_router.h"

#include "diagrams/core/diagram_syntax.h"
#include "diagrams/flowchart/flowchart_pipeline.h"

#include <array>

namespace quenda::diagrams {

namespace {

struct KindPattern {
    QRegularExpression regex;
    DiagramKind kind;
};

const std::array<KindPattern, 8>& kindPatterns() {
    using syntax::ecmaRegex;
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

std::optional<DiagramKind> DiagramRouter::detectKind(const QString& source) {
    for (const KindPattern& pattern : kindPatterns()) {
        if (pattern.regex.match(source).hasMatch()) return pattern.kind;
    }
    return std::nullopt;
}

std::unique_ptr<DiagramPipeline> DiagramRouter::pipelineFor(DiagramKind kind) {
    switch (kind) {
    case DiagramKind::flowchart:
        return std::make_unique<FlowchartPipeline>();
    case DiagramKind::pie:
    case DiagramKind::sequence:
    case DiagramKind::state:
    case DiagramKind::classDiagram:
    case DiagramKind::entityRelationship:
    case DiagramKind::timeline:
    case DiagramKind::gantt:
        // Not drawn yet: the view shows its unsupported-kind error.
        return nullptr;
    }
    return nullptr;
}

std::unique_ptr<DiagramPipeline> DiagramRouter::detect(const QString& source) {
    const std::optional<DiagramKind> kind = detectKind(source);
    return kind ? pipelineFor(*kind) : nullptr;
}

} // namespace quenda::diagrams
