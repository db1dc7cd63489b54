#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/sequence/sequence_model.h"

namespace quenda::diagrams {

// Sequence diagrams: SequenceParser, SequenceLayout, SequenceRenderer.
class SequencePipeline : public TypedDiagramPipeline<SequenceModel, SequenceLayoutModel> {
public:
    SequencePipeline();
};

} // namespace quenda::diagrams
