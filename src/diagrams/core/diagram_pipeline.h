#pragma once

#include "diagrams/core/diagram_box.h"
#include "diagrams/core/diagram_constraints.h"
#include "diagrams/theme/mermaid_diagram_theme.h"

#include <QString>
#include <memory>

namespace quenda::diagrams {

// The three stages every diagram kind implements. Any stage may throw.
template <typename M> class DiagramParser {
public:
    virtual ~DiagramParser() = default;
    virtual M parse(const QString& source) const = 0;
};

template <typename M, typename L> class DiagramLayout {
public:
    virtual ~DiagramLayout() = default;
    virtual L layout(const M& model, const DiagramConstraints& constraints,
                     const MermaidDiagramTheme& theme) const = 0;
};

template <typename L> class DiagramRenderer {
public:
    virtual ~DiagramRenderer() = default;
    // A box of exactly the layout's width x height.
    virtual DiagramBox render(const L& layout, const MermaidDiagramTheme& theme) const = 0;
};

// Parse, lay out and render one source. process() does not catch: the view turns what is thrown
// into its error output.
class DiagramPipeline {
public:
    virtual ~DiagramPipeline() = default;
    virtual DiagramBox process(const QString& source, const DiagramConstraints& constraints,
                               const MermaidDiagramTheme& theme) const = 0;
};

// The pipeline of one kind, generic over its model type M and layout type L.
template <typename M, typename L> class TypedDiagramPipeline : public DiagramPipeline {
public:
    using Model = M;
    using Layout = L;

    TypedDiagramPipeline(std::unique_ptr<DiagramParser<M>> parser,
                         std::unique_ptr<DiagramLayout<M, L>> layout,
                         std::unique_ptr<DiagramRenderer<L>> renderer)
        : _parser(std::move(parser)), _layout(std::move(layout)), _renderer(std::move(renderer)) {}

    const DiagramParser<M>& parser() const { return *_parser; }
    const DiagramLayout<M, L>& layout() const { return *_layout; }
    const DiagramRenderer<L>& renderer() const { return *_renderer; }

    DiagramBox process(const QString& source, const DiagramConstraints& constraints,
                       const MermaidDiagramTheme& theme) const override {
        const M model = _parser->parse(source);
        const L laidOut = _layout->layout(model, constraints, theme);
        return _renderer->render(laidOut, theme);
    }

private:
    std::unique_ptr<DiagramParser<M>> _parser;
    std::unique_ptr<DiagramLayout<M, L>> _layout;
    std::unique_ptr<DiagramRenderer<L>> _renderer;
};

} // namespace quenda::diagrams
