#pragma once

#include "diagrams/core/diagram_pipeline.h"

#include <QString>
#include <memory>
#include <optional>

namespace quenda::diagrams {

// The diagram kinds, in the order in which their keywords are tested.
enum class DiagramKind { pie, flowchart, sequence, state, classDiagram, entityRelationship, timeline, gantt };

// Picks the diagram kind from the first keyword of the source.
class DiagramRouter {
public:
    // The kind whose keyword starts the source (after any white space), or none.
    static std::optional<DiagramKind> detectKind(const QString& source);
    // Where the diagram's own text starts: after leading blank lines, `%%` comment and directive
    // lines and a front-matter block.
    static qsizetype bodyStart(const QString& source);
    // A fresh pipeline for the source's kind, or none when the kind is unknown or has no pipeline.
    static std::unique_ptr<DiagramPipeline> detect(const QString& source);
    // A fresh pipeline of one kind, or none when that kind cannot be drawn.
    static std::unique_ptr<DiagramPipeline> pipelineFor(DiagramKind kind);
};

} // namespace quenda::diagrams
