#pragma once

#include "diagrams/core/diagram_box.h"
#include "diagrams/core/diagram_constraints.h"
#include "diagrams/error/mermaid_diagram_error.h"
#include "diagrams/theme/mermaid_diagram_theme.h"

#include <QString>
#include <variant>

namespace quenda::diagrams {

// The outcome of one build of a diagram: the rendered box or the error the view shows.
using DiagramBuildResult = std::variant<DiagramBox, MermaidDiagramError>;

inline const QString kUnsupportedDiagramMessage = QStringLiteral("Unable to detect diagram type from input.");
inline const QString kRenderFailedPrefix = QStringLiteral("Failed to render diagram: ");

// Detects the kind and runs its pipeline, turning everything thrown into the view's error.
DiagramBuildResult buildDiagram(const QString& source, const DiagramConstraints& constraints,
                                const MermaidDiagramTheme& theme);

// The same, shared by every view of the process: a diagram shown again (a reply rebuilt while it
// streams, a message scrolled back into view) is not laid out again. Results are kept by their
// whole input up to a byte budget, least recently used first out.
DiagramBuildResult cachedBuildDiagram(const QString& source, const DiagramConstraints& constraints,
                                      const MermaidDiagramTheme& theme);
// Forgets every kept result (what the views on screen show stays with them).
void releaseDiagramCache();

} // namespace quenda::diagrams
