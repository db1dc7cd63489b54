#pragma once

namespace quenda::diagrams {

// The parsed model of one diagram kind (FlowchartModel, ...).
class DiagramModel {
public:
    DiagramModel() = default;
    DiagramModel(const DiagramModel&) = default;
    DiagramModel(DiagramModel&&) = default;
    DiagramModel& operator=(const DiagramModel&) = default;
    DiagramModel& operator=(DiagramModel&&) = default;
    virtual ~DiagramModel() = default;
};

// A laid-out diagram: the size of the whole drawing in logical pixels plus the kind's own
// positioned elements.
class LayoutModel {
public:
    LayoutModel() = default;
    LayoutModel(const LayoutModel&) = default;
    LayoutModel(LayoutModel&&) = default;
    LayoutModel& operator=(const LayoutModel&) = default;
    LayoutModel& operator=(LayoutModel&&) = default;
    virtual ~LayoutModel() = default;

    double width = 0;
    double height = 0;
};

} // namespace quenda::diagrams
