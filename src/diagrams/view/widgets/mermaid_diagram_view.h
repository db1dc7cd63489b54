#pragma once

#include "diagrams/core/diagram_constraints.h"
#include "diagrams/error/mermaid_diagram_error.h"
#include "diagrams/theme/mermaid_diagram_theme.h"
#include "diagrams/view/widgets/diagram_capture_key.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace quenda::diagrams {

class DiagramCanvas;

// The diagram engine's entry view: detects the kind of `source`, runs its pipeline in the space it
// is given and shows the drawn diagram, centred and scrollable both ways, or the owner's error
// view. Every build runs the whole pipeline again; nothing is kept between builds.
class MermaidDiagramView : public QWidget {
    Q_OBJECT
public:
    // Told of every error, synchronously during the build; it must not rebuild the view.
    using ErrorCallback = std::function<void(const MermaidDiagramError&)>;
    // Makes the view shown instead of the diagram; the diagram view takes ownership of it.
    using ErrorBuilder = std::function<QWidget*(const MermaidDiagramError&)>;

    MermaidDiagramView(const QString& source, const MermaidDiagramTheme& theme, ErrorCallback onError,
                       ErrorBuilder errorBuilder, std::shared_ptr<DiagramCaptureKey> captureKey = nullptr,
                       QWidget* parent = nullptr);
    ~MermaidDiagramView() override;

    // The space offered to the diagram. Until an owner sets it, the available width is the view's
    // own width and the height is unbounded (the view then takes the diagram's height).
    void setConstraints(const DiagramConstraints& constraints);
    DiagramConstraints constraints() const;

    // The error of the last build, if it failed.
    const std::optional<MermaidDiagramError>& error() const { return _error; }
    // The drawn diagram, or null when an error is shown.
    QWidget* diagramWidget() const;
    // The owner's error view, or null when a diagram is shown.
    QWidget* errorWidget() const { return _errorWidget.data(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ensureBuilt();
    void build(const DiagramConstraints& constraints);
    void showError(const MermaidDiagramError& error, const DiagramConstraints& constraints);
    void clearContent();
    DiagramConstraints effectiveConstraints() const;

    QString _source;
    MermaidDiagramTheme _theme;
    ErrorCallback _onError;
    ErrorBuilder _errorBuilder;
    std::shared_ptr<DiagramCaptureKey> _captureKey;

    std::optional<DiagramConstraints> _explicitConstraints;
    std::optional<DiagramConstraints> _builtWith;
    std::optional<MermaidDiagramError> _error;
    bool _unsupported = false;

    QVBoxLayout* _layout = nullptr;
    QPointer<QScrollArea> _scrollArea;
    QPointer<DiagramCanvas> _canvas;
    QPointer<QWidget> _errorWidget;
};

} // namespace quenda::diagrams
