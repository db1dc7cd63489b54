#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/sequence/sequence_model.h"

namespace quenda::diagrams {

// Reads the `sequenceDiagram` syntax: participants and actors, messages, notes, activations,
// framed blocks with their else / and / option sections, the title and `autonumber`. Lines it
// cannot read are skipped; an empty diagram is allowed.
class SequenceParser : public DiagramParser<SequenceModel> {
public:
    SequenceModel parse(const QString& source) const override;
};

// Inline <br> tags in a diagram text as line breaks, `#59;`-style and a few named entities
// decoded; shared by the kinds whose texts are drawn as written.
QString diagramText(const QString& text);

} // namespace quenda::diagrams
