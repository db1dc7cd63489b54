#pragma once

#include "diagrams/flowchart/flowchart_layout.h"
#include "diagrams/flowchart/flowchart_layout_model.h"
#include "diagrams/flowchart/flowchart_parser.h"
#include "diagrams/theme/mermaid_diagram_theme.h"

#include <QDir>
#include <QFile>
#include <QPainterPath>
#include <QString>

namespace quenda::diagrams::test {

inline FlowchartLayoutModel layoutOf(const QString& source,
                                     const MermaidDiagramTheme& theme = MermaidDiagramTheme::light()) {
    return FlowchartLayout().layout(FlowchartParser().parse(source), DiagramConstraints(), theme);
}

inline const LayoutNode* nodeById(const FlowchartLayoutModel& layout, const QString& id) {
    for (const LayoutNode& node : layout.nodes) {
        if (node.id == id)
            return &node;
    }
    return nullptr;
}

inline QString readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// True when `point` lies on the outline of `path` (within `tolerance`): some points around it are
// inside the path and some outside.
bool onOutline(const QPainterPath& path, QPointF point, double tolerance = 1.0);

// The flowcharts of tests/diagrams/flowcharts, by file name.
QStringList flowchartFixtureNames();
QString flowchartFixture(const QString& name);

// The example diagrams of every kind in tests/diagrams/examples, by file name.
QStringList exampleNames();
QString example(const QString& name);

} // namespace quenda::diagrams::test
