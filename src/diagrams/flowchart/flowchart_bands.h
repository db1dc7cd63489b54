#pragma once

#include "diagrams/flowchart/flowchart_layering.h"
#include "diagrams/flowchart/flowchart_model.h"

#include <QList>

namespace quenda::diagrams {

// Places the nodes across their layers (x in top-down drawings, y in left-right ones) so that every
// subgraph holds a band of its own over the layers it spans: its frame never covers a node that is
// not one of its members. Within a subgraph, inner subgraphs take bands side by side (or share one
// when their layers do not meet), and its own nodes follow them in each layer; a layer with no band
// is centred. `across` is each node's extent across the layers; `padLow` and `padHigh` are the room
// a frame takes before and after its members. Returns each node's centre across, counted from 0,
// and sets `extent` to the width of the whole arrangement.
QList<double> placeInSubgraphBands(const FlowchartModel& model, const FlowchartLayering& layering,
                                   const QList<QList<int>>& layers, const QList<double>& across,
                                   double padLow, double padHigh, double gap, double* extent);

// True when some subgraph has at least one member that is a node.
bool hasFramedSubgraph(const FlowchartModel& model, const FlowchartLayering& layering);

} // namespace quenda::diagrams
