/*
 * Wires the pie parser, layout and renderer into one typed pipeline, each one owned through a
 * unique_ptr.
 */
#include "diagrams/pie/pie_pipeline.h"

#include "diagrams/pie/pie_layout.h"
#include "diagrams/pie/pie_parser.h"
#include "diagrams/pie/pie_renderer.h"

namespace quenda::diagrams {

PiePipeline::PiePipeline()
    : TypedDiagramPipeline(std::make_unique<PieParser>(), std::make_unique<PieLayout>(),
                           std::make_unique<PieRenderer>()) {}

} // namespace quenda::diagrams
