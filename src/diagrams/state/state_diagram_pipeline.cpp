/*
 * Builds the state diagram pipeline by handing a new parser, layout and renderer to the typed
 * pipeline base, each owned through a unique pointer.
 */
#include "diagrams/state/state_diagram_pipeline.h"

#include "diagrams/state/state_diagram_layout.h"
#include "diagrams/state/state_diagram_parser.h"
#include "diagrams/state/state_diagram_renderer.h"

namespace quenda::diagrams {

StateDiagramPipeline::StateDiagramPipeline()
    : TypedDiagramPipeline(std::make_unique<StateDiagramParser>(), std::make_unique<StateDiagramLayout>(),
                           std::make_unique<StateDiagramRenderer>()) {}

} // namespace quenda::diagrams
