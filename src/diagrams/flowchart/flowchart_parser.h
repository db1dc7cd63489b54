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
};

} // namespace quenda::diagrams
