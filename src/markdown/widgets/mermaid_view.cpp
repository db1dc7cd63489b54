/*
 * Builds a reply's Mermaid block, which shows exactly one content child under a fixed toolbar: a
 * FlowView of the source, or a diagram view. rebuildContent swaps that child whenever the source
 * view is toggled, the pending state changes or the source is rewritten. While a stream is open,
 * the source is appended in place, and a single-shot timer draws the diagram once the fence closes
 * or the text stops changing. The two toolbar buttons change meaning with the mode. Export
 * captures the drawing through a capture key shared with the diagram view. ImageWidget paints an
 * ImageStore entry and repaints when that store reports its URL changed.
 */
#include "markdown/widgets/mermaid_view.h"

#include "markdown/widgets/flow_builder.h"
#include "markdown/widgets/flow_selection.h"
#include "markdown/widgets/inline_objects.h"
#include "markdown/widgets/md_icons.h"
#include "markdown/widgets/render_cache.h"
#include "markdown/widgets/scroll_style.h"

#include "diagrams/theme/mermaid_diagram_theme.h"
#include "diagrams/view/widgets/diagram_capture_key.h"
#include "diagrams/view/widgets/mermaid_diagram_view.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>

namespace quenda::markdown {

namespace {

// The toolbar strip's height: buttons are centred in it, a 1 px divider follows, and content
// starts at kToolbarHeight + 1.
constexpr int kToolbarHeight = 36;

// Weight is cast straight to QFont::Weight, so callers pass values on Qt's 100–900 scale, such as
// 400 or 500.
QFont labelFont(int size, int weight = 400) {
    QFont f = QGuiApplication::font();
    f.setPixelSize(size);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

// The diagram's stand-in: a warning, the message of the failed stage, and the source.
class DiagramErrorView : public QWidget {
public:
    DiagramErrorView(const QString& message, const QString& source, const MarkdownTheme& theme)
        : _message(message), _padding(theme.codeBlockPadding) {
        // A darker red on light code backgrounds (luminance 0.5 or more) and a lighter red on dark
        // ones.
        _red = relativeLuminance(theme.codeBlockBackground) >= 0.5 ? QColor(0xD32F2F) : QColor(0xE57373);
        _source = new FlowView(this);
        _source->setFlow(FlowBuilder::plain(source, theme.codeBlockStyle,
                                            theme.codeBlockStyle.color.value_or(theme.textColor()), false),
                         true);
        // Height-for-width makes layouts ask heightForWidth instead of trusting a fixed height.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int inner = std::max(1, int(width - _padding.left() - _padding.right()));
        // The message line is 18 px and the gap is 8 px. With 12 px padding and width 300, the
        // source flows in 276 px; if that flow is 60 px tall, the total is 12+18+8+60+12 = 110.
        return int(_padding.top() + 18 + 8 + _source->heightForWidth(inner) + _padding.bottom());
    }
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int inner = std::max(1, int(width() - _padding.left() - _padding.right()));
        // The offset of 26 is the same 18 px message line plus 8 px gap counted in heightForWidth.
        _source->setGeometry(int(_padding.left()), int(_padding.top() + 26), inner,
                             _source->heightForWidth(inner));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The 14 px icon sits 2 px down at the left padding. The message starts 20 px to its right
        // on the same 18 px line.
        icons::draw(p, QRectF(_padding.left(), _padding.top() + 2, 14, 14), icons::warning, _red, 14);
        p.setFont(labelFont(12, 500));
        p.setPen(_red);
        p.drawText(QRectF(_padding.left() + 20, _padding.top(), width(), 18),
                   Qt::AlignVCenter | Qt::AlignLeft, _message);
    }

private:
    QString _message;
    QMarginsF _padding;
    QColor _red;
    FlowView* _source;
};

} // namespace

// renderFailed, and any value outside the listed cases, falls through to the generic
// rendering-failure message.
QString mermaidErrorText(diagrams::MermaidDiagramErrorType type) {
    switch (type) {
    case diagrams::MermaidDiagramErrorType::parseFailed:
        return QStringLiteral("图表语法解析失败");
    case diagrams::MermaidDiagramErrorType::unsupportedDiagram:
        return QStringLiteral("暂不支持该图表类型");
    case diagrams::MermaidDiagramErrorType::layoutFailed:
        return QStringLiteral("图表布局计算失败");
    case diagrams::MermaidDiagramErrorType::renderFailed:
        break;
    }
    return QStringLiteral("图表渲染失败");
}

// ---------------------------------------------------------------- toolbar button

MermaidToolbarButton::MermaidToolbarButton(char16_t icon, QString label, QWidget* parent)
    : Pressable(parent), _icon(icon), _label(std::move(label)) {
    // Buttons are placed by hand in the block's resizeEvent, not by a layout, so each one sizes
    // itself to its hint.
    resize(sizeHint());
}

// A nullopt colour paints the default grey. Resizing is needed because a new label changes the
// button's width.
void MermaidToolbarButton::set(char16_t icon, const QString& label, std::optional<QColor> color) {
    _icon = icon;
    _label = label;
    _color = color;
    resize(sizeHint());
    update();
}

QSize MermaidToolbarButton::sizeHint() const {
    // The width is a 6 px margin, a 14 px icon, a 4 px gap, the label and a 6 px margin. A 30 px
    // label gives 60 × 24.
    return {6 + 14 + 4 + QFontMetrics(labelFont(12)).horizontalAdvance(_label) + 6, 24};
}

void MermaidToolbarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Only a hovered button gets the translucent grey rounded backdrop.
    if (hovered()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        p.fillPath(path, QColor(128, 128, 128, 40));
    }
    const QColor color = _color.value_or(QColor(0x9E9E9E));
    icons::draw(p, QRectF(6, 5, 14, 14), _icon, color, 14);
    p.setFont(labelFont(12));
    p.setPen(color);
    // The label starts at 24 = 6 + 14 + 4, right after the icon.
    p.drawText(QRect(24, 0, width() - 24, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
}

// ---------------------------------------------------------------- block

MermaidBlockWidget::MermaidBlockWidget(QString source, const MarkdownTheme& theme,
                                       const MarkdownConfig& config, QWidget* parent, bool complete)
    : MdBlockWidget(parent), _source(std::move(source)), _theme(theme), _config(config), _pending(!complete),
      _key(std::make_shared<diagrams::DiagramCaptureKey>()) {
    // The timer is single-shot and each start restarts it, so drawing waits until the source has
    // been unchanged for kPendingDrawMs.
    _pendingTimer = new QTimer(this);
    _pendingTimer->setSingleShot(true);
    _pendingTimer->setInterval(kPendingDrawMs);
    connect(_pendingTimer, &QTimer::timeout, this, &MermaidBlockWidget::finishPending);
    if (_pending)
        _pendingTimer->start();
    // The labels are set in updateButtons. Over the diagram, the first button switches to the
    // source and the second exports. Over the source, the first copies and the second returns to
    // the diagram.
    _first = new MermaidToolbarButton(icons::code, QString(), this);
    _second = new MermaidToolbarButton(icons::image, QString(), this);
    connect(_first, &Pressable::clicked, this, [this] {
        if (_showSource)
            copySource();
        else
            setShowSource(true);
    });
    connect(_second, &Pressable::clicked, this, [this] {
        if (_showSource)
            setShowSource(false);
        else
            exportImage();
    });
    // A hidden overlay label that shows export failures.
    _notice = new QLabel(this);
    _notice->hide();
    _notice->setStyleSheet(QStringLiteral(
        "QLabel{background:rgba(0,0,0,0.75);color:white;border-radius:4px;padding:2px 8px;font-size:12px;}"));
    // The vertical policy is Fixed, with height for width, so the block's height always comes from
    // heightForWidth.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The initial content is the source view when the block is pending, else the diagram.
    rebuildContent();
}

MermaidBlockWidget::~MermaidBlockWidget() = default;

QWidget* MermaidBlockWidget::errorView(const diagrams::MermaidDiagramError& error) {
    return new DiagramErrorView(mermaidErrorText(error.type), _source, _theme);
}

void MermaidBlockWidget::setSource(const QString& source, bool complete) {
    // Nothing to do when neither the text nor the completion state changed.
    if (source == _source && complete == !_pending)
        return;
    if (source != _source) {
        // `added` is the suffix past the old length; it is meaningful only when the new text
        // extends the old.
        const bool grew = source.startsWith(_source);
        const QString added = source.mid(_source.size());
        _source = source;
        // The fast path appends text only when a source view is on show, the block is still
        // pending and incomplete, and the text grew at its end. For example, "graph TD\nA"
        // becoming "graph TD\nA-->B" appends just "-->B". Any other change rebuilds the content.
        if (_sourceView && _pending && complete == false && grew) {
            // The source on show grows in place while the fence is open.
            FlowBuilder::appendPlain(*_sourceView->flow(), added, _theme.codeBlockStyle,
                                     _theme.codeBlockStyle.color.value_or(_theme.textColor()));
            _sourceView->flowChanged();
            updateGeometry();
            resizeEvent(nullptr);
            update();
        } else if (!complete || !_pending) {
            _pending = !complete;
            rebuildContent();
        }
    }
    // A closed fence draws the diagram at once. Otherwise the rest timer restarts on every change.
    if (complete)
        finishPending();
    else
        _pendingTimer->start(); // drawn once the source rests
}

// This is also the timer's slot. It does nothing when the diagram is already drawn or the source
// is being shown.
void MermaidBlockWidget::finishPending() {
    _pendingTimer->stop();
    if (!_pending)
        return;
    _pending = false;
    rebuildContent();
}

void MermaidBlockWidget::rebuildContent() {
    // Both children are deleted; deleting a null pointer is a no-op. Exactly one replacement is
    // then created.
    delete _diagram;
    _diagram = nullptr;
    delete _sourceView;
    _sourceView = nullptr;
    // The source stays on show while pending even if the user chose the diagram.
    if (_showSource || _pending) {
        _sourceView = new FlowView(this);
        _sourceView->setFlow(FlowBuilder::plain(_source, _theme.codeBlockStyle,
                                                _theme.codeBlockStyle.color.value_or(_theme.textColor()),
                                                false),
                             true);
        _sourceView->show();
    } else {
        // The diagram's light or dark palette follows the luminance of the code background, the
        // same test the error view uses.
        const bool dark = relativeLuminance(_theme.codeBlockBackground) < 0.5;
        _diagram = new diagrams::MermaidDiagramView(
            _source, dark ? diagrams::MermaidDiagramTheme::dark() : diagrams::MermaidDiagramTheme::light(),
            [](const diagrams::MermaidDiagramError&) {},
            [this](const diagrams::MermaidDiagramError& error) { return errorView(error); }, _key, this);
        _diagram->setAutoFillBackground(false);
        QPalette palette = _diagram->palette();
        palette.setColor(QPalette::Window, _theme.codeBlockBackground);
        palette.setColor(QPalette::Base, _theme.codeBlockBackground);
        _diagram->setPalette(palette);
        // The diagram sits on the block's own background; its scroll areas (made when it is laid
        // out) take the reply's scroll bars.
        _diagram->setStyleSheet(replyScrollStyle(_theme));
        _diagram->show();
    }
    // There is no layout, so after a swap the labels, the geometry hint and the child positions
    // are all refreshed by hand.
    updateButtons();
    updateGeometry();
    resizeEvent(nullptr);
    update();
}

// While the copied flag is set, the first button shows a green check. updateButtons ends with
// resizeEvent because the right-aligned buttons change width with their labels.
void MermaidBlockWidget::updateButtons() {
    if (_showSource) {
        if (_copied)
            _first->set(icons::check, QStringLiteral("已复制"), QColor(0x4CAF50));
        else
            _first->set(icons::copy, QStringLiteral("复制"));
        _second->set(icons::chart, QStringLiteral("渲染图"));
    } else {
        _first->set(icons::code, QStringLiteral("源码"));
        _second->set(icons::image, QStringLiteral("导出图片"));
    }
    resizeEvent(nullptr);
}

void MermaidBlockWidget::setShowSource(bool show) {
    if (show == _showSource)
        return;
    _showSource = show;
    // Switching modes clears the copied state and bumps the generation, so a reset timer from an
    // earlier copy becomes a no-op.
    _copied = false;
    ++_copyGeneration;
    rebuildContent();
}

void MermaidBlockWidget::copySource() {
    QApplication::clipboard()->setText(_source);
    _copied = true;
    // Each copy bumps the generation, and only the timer of the latest copy resets the button. If
    // two copies are 1 s apart, the first timer sees 1 ≠ 2 and leaves the check, and the second
    // clears it 2 s after the second copy.
    const int generation = ++_copyGeneration;
    updateButtons();
    // The timer's context is `this`, so it is dropped if the block is destroyed first.
    QTimer::singleShot(2000, this, [this, generation] {
        if (generation == _copyGeneration) {
            _copied = false;
            updateButtons();
        }
    });
}

void MermaidBlockWidget::exportImage() {
    // There is no target when no diagram is on show, for example in source mode or while pending;
    // the click is then ignored without a notice.
    if (!_key->target())
        return; // nothing drawn on screen
    const std::optional<QImage> captured = _key->capture(1.0);
    if (!captured || captured->isNull()) {
        showNotice(QStringLiteral("导出失败: ") + QStringLiteral("无法截取图表"));
        return;
    }
    // The capture is flattened onto an opaque image filled with the code background, so
    // transparent areas come out in the block's colour.
    QImage opaque(captured->size(), QImage::Format_RGB32);
    opaque.fill(_theme.codeBlockBackground);
    {
        QPainter p(&opaque);
        p.drawImage(0, 0, *captured);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!opaque.save(&buffer, "PNG")) {
        showNotice(QStringLiteral("导出失败: ") + QStringLiteral("PNG 编码失败"));
        return;
    }
    // Without a configured save action, the encoded PNG is discarded.
    if (_config.onSaveDiagramImage)
        _config.onSaveDiagramImage(png);
}

void MermaidBlockWidget::showNotice(const QString& text) {
    _notice->setText(text);
    _notice->adjustSize();
    // The notice is centred horizontally, 8 px below the toolbar, and raised above the diagram.
    // Each call schedules its own hide after 2 s.
    _notice->move((width() - _notice->width()) / 2, kToolbarHeight + 8);
    _notice->show();
    _notice->raise();
    QTimer::singleShot(2000, _notice, &QWidget::hide);
}

QString MermaidBlockWidget::notice() const {
    // The `!isHidden()` test still reports the notice text while the block itself is not visible
    // on screen.
    return _notice->isVisible() || !_notice->isHidden() ? _notice->text() : QString();
}

// The height is the toolbar, the 1 px divider, the content and a bottom border of 1 px when a
// border colour is set. With a border, width 400 and 12 px padding, the source flows in 374 px; a
// 100 px flow gives 36+1+124+1 = 162. A diagram reporting a negative height-for-width falls back
// to its size hint.
int MermaidBlockWidget::heightForWidth(int width) const {
    const int border = _theme.codeBlockBorderColor ? 1 : 0;
    const int inner = std::max(1, width - 2 * border);
    int content = 0;
    if (_sourceView) {
        const QMarginsF pad = _theme.codeBlockPadding;
        content = int(_sourceView->heightForWidth(std::max(1, int(inner - pad.left() - pad.right()))) +
                      pad.top() + pad.bottom());
    } else if (_diagram) {
        content = _diagram->heightForWidth(inner);
        if (content < 0)
            content = _diagram->sizeHint().height();
    }
    return kToolbarHeight + 1 + content + border;
}

QSize MermaidBlockWidget::sizeHint() const {
    // The floor of 200 keeps the hint usable before the first layout, when width() may still be 0.
    const int w = std::max(width(), 200);
    return {w, heightForWidth(w)};
}

void MermaidBlockWidget::resizeEvent(QResizeEvent*) {
    const int border = _theme.codeBlockBorderColor ? 1 : 0;
    // The second button sits 8 px inside the right edge and the first sits 4 px to its left. Both
    // are centred vertically at (36−24)/2 = 6.
    int x = width() - 8 - border;
    x -= _second->width();
    _second->move(x, (kToolbarHeight - 24) / 2);
    x -= 4 + _first->width();
    _first->move(x, (kToolbarHeight - 24) / 2);
    const int inner = std::max(1, width() - 2 * border);
    const int top = kToolbarHeight + 1;
    if (_sourceView) {
        const QMarginsF pad = _theme.codeBlockPadding;
        const int w = std::max(1, int(inner - pad.left() - pad.right()));
        _sourceView->setGeometry(int(border + pad.left()), int(top + pad.top()), w,
                                 _sourceView->heightForWidth(w));
    } else if (_diagram) {
        // The diagram fills whatever height the block was given below the divider, clamped at 0.
        _diagram->setGeometry(border, top, inner, std::max(0, height() - top - border));
    }
}

void MermaidBlockWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset places the 1 px border stroke on whole pixels inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _theme.codeBlockRadius,
                        _theme.codeBlockRadius);
    p.fillPath(path, _theme.codeBlockBackground);
    if (_theme.codeBlockBorderColor) {
        p.setPen(QPen(*_theme.codeBlockBorderColor, 1));
        p.drawPath(path);
    }
    // The divider under the toolbar uses the border colour, or light grey when no border is set.
    p.fillRect(QRectF(0, kToolbarHeight, width(), 1), _theme.codeBlockBorderColor.value_or(QColor(0xE0E0E0)));
    QFont f = _theme.codeBlockStyle.withSize(12).withWeight(500).font();
    const QString label = QStringLiteral("mermaid");
    // The badge is 20 px tall and centred in the toolbar, 12 px from the left, and 16 px wider
    // than its label.
    const QRectF badge(12, (kToolbarHeight - 20) / 2.0, QFontMetrics(f).horizontalAdvance(label) + 16, 20);
    QPainterPath b;
    b.addRoundedRect(badge, 4, 4);
    p.fillPath(b, QColor(0, 0, 0, 31));
    p.setFont(f);
    p.setPen(_theme.codeBlockStyle.color.value_or(_theme.textColor()));
    p.drawText(badge, Qt::AlignCenter, label);
}

// ---------------------------------------------------------------- image

ImageWidget::ImageWidget(QString url, QString alt, QWidget* parent)
    : QWidget(parent), _url(std::move(url)), _alt(std::move(alt)) {
    // The widget relayouts and repaints only for changes to its own URL, such as a finished
    // download.
    connect(&ImageStore::instance(), &ImageStore::changed, this, [this](const QString& url) {
        if (url == _url) {
            updateGeometry();
            update();
        }
    });
}

QSize ImageWidget::sizeHint() const {
    // With no parent, the size is computed for width 0.
    return imageStateSize(_url, parentWidget() ? parentWidget()->width() : 0).toSize();
}

void ImageWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintImageState(p, QRectF(rect()), _url, _alt);
}

} // namespace quenda::markdown
