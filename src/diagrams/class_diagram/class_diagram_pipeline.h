/*
 * Declares the pipeline for class diagrams, the TypedDiagramPipeline specialised for the class
 * model and its layout model.
 */
#pragma once

#include "diagrams/class_diagram/class_diagram_model.h"
#include "diagrams/core/diagram_pipeline.h"

namespace quenda::diagrams {

// Class diagrams: ClassDiagramParser, ClassDiagramLayout, ClassDiagramRenderer.
class ClassDiagramPipeline : public TypedDiagramPipeline<ClassDiagramModel, ClassDiagramLayoutModel> {
public:
    ClassDiagramPipeline();
};

} // namespace quenda::diagrams
