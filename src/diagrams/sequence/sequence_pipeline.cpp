/*
 * Builds the sequence pipeline from a new SequenceParser, SequenceLayout and SequenceRenderer,
 * handing each to TypedDiagramPipeline as a unique_ptr.
 */
#include "diagrams/sequence/sequence_pipeline.h"

#include "diagrams/sequence/sequence_layout.h"
#include "diagrams/sequence/sequence_parser.h"
#include "diagrams/sequence/sequence_renderer.h"

namespace quenda::diagrams {

SequencePipeline::SequencePipeline()
    : TypedDiagramPipeline(std::make_unique<SequenceParser>(), std::make_unique<SequenceLayout>(),
                           std::make_unique<SequenceRenderer>()) {}

} // namespace quenda::diagrams
