/*
 * Builds the class diagram pipeline by handing newly made parser, layout and renderer objects,
 * each owned through a unique_ptr, to TypedDiagramPipeline.
 */
#include "diagrams/class_diagram/class_diagram_pipeline.h"

#include "diagrams/class_diagram/class_diagram_layout.h"
#include "diagrams/class_diagram/class_diagram_parser.h"
#include "diagrams/class_diagram/class_diagram_renderer.h"

namespace quenda::diagrams {

ClassDiagramPipeline::ClassDiagramPipeline()
    : TypedDiagramPipeline(std::make_unique<ClassDiagramParser>(), std::make_unique<ClassDiagramLayout>(),
                           std::make_unique<ClassDiagramRenderer>()) {}

} // namespace quenda::diagrams
