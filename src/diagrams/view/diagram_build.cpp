#include "diagrams/view/diagram_build.h"

#include "diagrams/core/diagram_syntax.h"
#include "diagrams/view/diagram_router.h"

#include <exception>
#include <new>

namespace quenda::diagrams {

DiagramBuildResult buildDiagram(const QString& written, const DiagramConstraints& constraints,
                                const MermaidDiagramTheme& theme) {
    const QString source = syntax::withoutAccessibilityLines(written);
    const std::unique_ptr<DiagramPipeline> pipeline = DiagramRouter::detect(source);
    if (!pipeline)
        return MermaidDiagramError{MermaidDiagramErrorType::unsupportedDiagram, kUnsupportedDiagramMessage};
    try {
        return pipeline->process(source, constraints, theme);
    } catch (const DiagramFormatError& error) {
        return MermaidDiagramError{MermaidDiagramErrorType::renderFailed,
                                   kRenderFailedPrefix + error.message()};
    } catch (const std::exception& error) {
        return MermaidDiagramError{MermaidDiagramErrorType::renderFailed,
                                   kRenderFailedPrefix + QString::fromUtf8(error.what())};
    } catch (...) {
        return MermaidDiagramError{MermaidDiagramErrorType::renderFailed,
                                   kRenderFailedPrefix + QStringLiteral("unknown error")};
    }
}

} // namespace quenda::diagrams
