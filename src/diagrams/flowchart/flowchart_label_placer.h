#pragma once

#include "diagrams/flowchart/flowchart_layout_model.h"

#include <QList>
#include <QRectF>
#include <QSizeF>

namespace quenda::diagrams {

// Moves every edge label whose box would cover a node (or an earlier edge's label) to the nearest
// place along its own edge where it covers no node, preferring places clear of the earlier labels.
// A label that finds no better place keeps its position. `labelSizes` holds the box size of each
// edge's label.
void placeEdgeLabels(QList<LayoutEdge>& edges, const QList<QSizeF>& labelSizes,
                     const QList<QRectF>& nodeRects);

} // namespace quenda::diagrams
