/*
 * Builds the ER pipeline by handing a new parser, layout and renderer, each in a unique_ptr, to
 * the typed base pipeline.
 */
#include "diagrams/er/er_diagram_pipeline.h"

#include "diagrams/er/er_diagram_layout.h"
#include "diagrams/er/er_diagram_parser.h"
#include "diagrams/er/er_diagram_renderer.h"

namespace quenda::diagrams {

ErDiagramPipeline::ErDiagramPipeline()
    : TypedDiagramPipeline(std::make_unique<ErDiagramParser>(), std::make_unique<ErDiagramLayout>(),
                           std::make_unique<ErDiagramRenderer>()) {}

} // namespace quenda::diagrams
