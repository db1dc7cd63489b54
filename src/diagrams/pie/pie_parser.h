#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/pie/pie_model.h"

namespace quenda::diagrams {

// Reads the `pie` syntax: `pie [showData] [title X]`, `title X`, and `"Label" : value` lines.
class PieParser : public DiagramParser<PieModel> {
public:
    PieModel parse(const QString& source) const override;
};

// Parts of the pie (also used by the renderer).
QString pieLegendText(const PieArc& arc, bool showData);
QString piePercent(double fraction);

} // namespace quenda::diagrams
