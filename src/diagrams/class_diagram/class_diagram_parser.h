#pragma once

#include "diagrams/class_diagram/class_diagram_model.h"
#include "diagrams/core/diagram_pipeline.h"

namespace quenda::diagrams {

// Reads the `classDiagram` syntax: class blocks and member lines, stereotypes, generics,
// relations with cardinalities and labels, notes. Unreadable lines are skipped; a diagram with
// neither a class nor a relation throws.
class ClassDiagramParser : public DiagramParser<ClassDiagramModel> {
public:
    ClassDiagramModel parse(const QString& source) const override;

    // One member line as written inside a class block or after "Class :".
    static std::optional<ClassMember> parseMember(const QString& text);
};

} // namespace quenda::diagrams
