#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>

// Layered placement shared by the class and entity-relationship layouts: layers by height (the
// longest path down to a sink), barycentre ordering within layers, rows centred on x = 0.
namespace quenda::diagrams::layers {

// Each node's height is 0 without successors, else 1 + the largest height of its successors (a
// node met again while its own height is being computed counts 0). Heights are computed
// depth-first in node order, successors in list order. Layer of a node = H - height; within a
// layer, nodes in the order their heights were completed.
QList<QList<int>> byHeight(int count, const QList<QList<int>>& successors);

// `passes` passes, each going down from layer 1: a node's value is the mean index of its
// neighbours in the layer above, or its own index without such neighbours; stable sort.
void orderByBarycentre(QList<QList<int>>* layers, const QList<QList<int>>& neighbours, int passes = 4);

// Rows from y = 0 down, each as high as its tallest node with the nodes centred on it, `rowGap`
// between rows; within a row `nodeGap` between nodes, the row centred on x = 0. Returns the
// centres by node index.
QList<QPointF> placeRows(const QList<QList<int>>& layers, const QList<QSizeF>& sizes, double rowGap,
                         double nodeGap);

} // namespace quenda::diagrams::layers
