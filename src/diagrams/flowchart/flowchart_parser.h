#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/flowchart/flowchart_model.h"

namespace quenda::diagrams {

// Reads the `graph` / `flowchart` syntax line by line into a FlowchartModel. Unreadable parts of a
// line are skipped silently; a source without any node throws a DiagramFormatError.
class FlowchartParser : public DiagramParser<FlowchartModel> {
public:
    FlowchartModel parse(const QString& source) const override;

    // The statements of one line: split at semicolons outside brackets, quotes and |edge labels|.
    static QStringList splitStatements(const QString& line);

    // A node label or subgraph title as drawn: without its quotes and Markdown-string backticks,
    // <br> tags as line breaks, other inline HTML tags and icon prefixes (`fa:fa-car`) removed,
    // entities decoded, trimmed; in a Markdown string ("`**bold** _italic_`") the emphasis
    // markers leave the text and their stretches are kept as emphases.
    static StyledText readLabel(const QString& label);
    // The same for an edge label, which keeps its spaces unless it was quoted.
    static StyledText readEdgeLabel(const QString& label);
    // The text alone of readLabel and readEdgeLabel.
    static QString cleanLabel(const QString& label);
    static QString cleanEdgeLabel(const QString& label);
};

} // namespace quenda::diagrams
