/*
 * Builds the diagram lazily and rebuilds it when the space offered changes, showing it in a scroll
 * area or in an error widget. Constraints come from setConstraints or, until those are set, from
 * the view's width. build records them in _builtWith, clears the previous content and asks the
 * shared cache for a result. The size queries each force a first build, so a layout can ask for
 * sizes before the widget is shown. The capture key is pointed at each new canvas and detached
 * when the canvas goes away.
 */
#include "diagrams/view/widgets/mermaid_diagram_view.h"

#include "diagrams/view/diagram_build.h"
#include "diagrams/view/diagram_router.h"
#include "diagrams/view/widgets/diagram_canvas.h"

#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QtMath>

namespace quenda::diagrams {

MermaidDiagramView::MermaidDiagramView(const QString& source, const MermaidDiagramTheme& theme,
                                       ErrorCallback onError, ErrorBuilder errorBuilder,
                                       std::shared_ptr<DiagramCaptureKey> captureKey, QWidget* parent)
    : QWidget(parent), _source(source), _theme(theme), _onError(std::move(onError)),
      _errorBuilder(std::move(errorBuilder)), _captureKey(std::move(captureKey)) {
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A source of no known kind fails before any size is known.
    if (!DiagramRouter::detect(_source)) {
        _unsupported = true;
        build(effectiveConstraints());
    }
}

MermaidDiagramView::~MermaidDiagramView() {
    // Detaches only while the key still points at this view's canvas.
    if (_captureKey && _canvas && _captureKey->target() == _canvas) _captureKey->detach();
}

void MermaidDiagramView::setConstraints(const DiagramConstraints& constraints) {
    _explicitConstraints = constraints;
    // Before the first build the constraints are only stored; they are used once something forces
    // the build.
    if (_builtWith && *_builtWith != constraints) build(constraints);
}

DiagramConstraints MermaidDiagramView::constraints() const {
    return effectiveConstraints();
}

DiagramConstraints MermaidDiagramView::effectiveConstraints() const {
    if (_explicitConstraints) return *_explicitConstraints;
    DiagramConstraints constraints;
    // The width counts only once the widget has been resized or shown; before that maxWidth keeps
    // its default.
    if (testAttribute(Qt::WA_Resized) || isVisible()) constraints.maxWidth = width();
    return constraints;
}

QWidget* MermaidDiagramView::diagramWidget() const {
    return _canvas.data();
}

void MermaidDiagramView::ensureBuilt() {
    // Builds only once; later rebuilds come from setConstraints and resizeEvent.
    if (!_builtWith) const_cast<MermaidDiagramView*>(this)->build(effectiveConstraints());
}

void MermaidDiagramView::clearContent() {
    if (_captureKey && _canvas && _captureKey->target() == _canvas) _captureKey->detach();
    if (_scrollArea) {
        _layout->removeWidget(_scrollArea);
        _scrollArea->hide();
        // Old widgets are taken out of the layout and hidden at once, then deleted later by the
        // event loop; the guarded pointers are cleared below in either case.
        _scrollArea->deleteLater();
    }
    if (_errorWidget) {
        _layout->removeWidget(_errorWidget);
        _errorWidget->hide();
        _errorWidget->deleteLater();
    }
    _scrollArea.clear();
    _canvas.clear();
    _errorWidget.clear();
    _error.reset();
}

void MermaidDiagramView::build(const DiagramConstraints& constraints) {
    clearContent();
    // Recorded before building, so a failed build also counts as built with these constraints.
    _builtWith = constraints;
    DiagramBuildResult result = cachedBuildDiagram(_source, constraints, _theme);
    if (auto* error = std::get_if<MermaidDiagramError>(&result)) {
        showError(*error, constraints);
        return;
    }
    auto* canvas = new DiagramCanvas(std::get<DiagramBox>(std::move(result)));
    // The diagram sits in the middle of an area at least as large as the space offered, which
    // scrolls both ways when the diagram is larger.
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->viewport()->setAutoFillBackground(false);
    area->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(canvas, 0, 0, Qt::AlignCenter);
    // An unbounded side adds no minimum, while a bounded one such as maxWidth 640.7 gives 640. The
    // content is at least as large as the canvas, so the area scrolls only when the canvas is
    // larger.
    const int minWidth = constraints.hasBoundedWidth() ? qMax(0, qFloor(constraints.maxWidth)) : 0;
    const int minHeight = constraints.hasBoundedHeight() ? qMax(0, qFloor(constraints.maxHeight)) : 0;
    content->setMinimumSize(qMax(minWidth, canvas->width()), qMax(minHeight, canvas->height()));
    area->setWidget(content);
    _layout->addWidget(area);
    _scrollArea = area;
    _canvas = canvas;
    // The key always follows the newest canvas.
    if (_captureKey) _captureKey->attach(canvas);
    updateGeometry();
}

void MermaidDiagramView::showError(const MermaidDiagramError& error, const DiagramConstraints& constraints) {
    _error = error;
    // The callback runs before the error widget exists.
    if (_onError) _onError(error);
    QWidget* view = _errorBuilder ? _errorBuilder(error) : nullptr;
    // Without a builder, or when the builder returns null, the message is shown in a plain label.
    if (!view) view = new QLabel(error.message);
    view->setParent(this);
    // Bounded sides fix the error view's size, floored as for the diagram's minimum.
    if (constraints.hasBoundedWidth()) view->setFixedWidth(qMax(0, qFloor(constraints.maxWidth)));
    if (constraints.hasBoundedHeight()) view->setFixedHeight(qMax(0, qFloor(constraints.maxHeight)));
    _layout->addWidget(view);
    _errorWidget = view;
    updateGeometry();
}

QSize MermaidDiagramView::sizeHint() const {
    const_cast<MermaidDiagramView*>(this)->ensureBuilt();
    if (_errorWidget) return _errorWidget->sizeHint();
    if (_canvas) {
        const int w = _canvas->width();
        // While hidden, the height is taken for the canvas's own width, so no scroll bar is
        // counted.
        return QSize(w, heightForWidth(isVisible() ? width() : w));
    }
    return QWidget::sizeHint();
}

QSize MermaidDiagramView::minimumSizeHint() const {
    const_cast<MermaidDiagramView*>(this)->ensureBuilt();
    if (_errorWidget) return _errorWidget->minimumSizeHint();
    // The width may shrink to zero because the content scrolls; the height is the one for width 0,
    // which counts the scroll bar whenever a canvas exists.
    return QSize(0, _canvas ? heightForWidth(0) : 0);
}

bool MermaidDiagramView::hasHeightForWidth() const {
    return true;
}

int MermaidDiagramView::heightForWidth(int width) const {
    const_cast<MermaidDiagramView*>(this)->ensureBuilt();
    if (_errorWidget)
        return _errorWidget->hasHeightForWidth() ? _errorWidget->heightForWidth(width)
                                                 : _errorWidget->sizeHint().height();
    if (!_canvas) return 0;
    int height = _canvas->height();
    // A bounded height makes the view at least that tall, matching the content minimum set in
    // build.
    if (_builtWith && _builtWith->hasBoundedHeight()) height = qMax(height, qFloor(_builtWith->maxHeight));
    // A diagram wider than the view scrolls sideways: leave room for the scroll bar.
    if (_canvas->width() > width && _scrollArea)
        height += _scrollArea->horizontalScrollBar()->sizeHint().height();
    return height;
}

void MermaidDiagramView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Explicit constraints do not follow the widget's size, and an unsupported source never
    // changes.
    if (_unsupported || _explicitConstraints) return;
    const DiagramConstraints constraints = effectiveConstraints();
    // Rebuilds only when the width really changed, so a resize that changes only the height does
    // not rebuild.
    if (!_builtWith || *_builtWith != constraints) build(constraints);
}

void MermaidDiagramView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Showing builds the diagram if no size query has done so already.
    ensureBuilt();
}

} // namespace quenda::diagrams
