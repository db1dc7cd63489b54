#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/er/er_diagram_model.h"

namespace quenda::diagrams {

// Reads the `erDiagram` syntax: entity blocks with attributes (types with parentheses and
// brackets, key lists, comments) and relationships with crow's-foot cardinalities.
class ErDiagramParser : public DiagramParser<ErDiagramModel> {
public:
    ErDiagramModel parse(const QString& source) const override;

    static std::optional<ErAttribute> parseAttribute(const QString& line);
};

} // namespace quenda::diagrams
