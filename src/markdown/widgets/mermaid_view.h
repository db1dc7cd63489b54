// A Mermaid diagram of a reply: a toolbar ("mermaid" badge; "源码" and "导出图片" over the diagram,
// "复制" and "渲染图" over the source) and the diagram drawn by the diagram engine, or its source.
#pragma once

#include "markdown/markdown_config.h"
#include "markdown/markdown_theme.h"
#include "markdown/widgets/block_view.h"

#include "diagrams/error/mermaid_diagram_error.h"
#include "widgets/shared/pressable.h"

#include <memory>

class QLabel;
class QTimer;

namespace quenda::diagrams {
class DiagramCaptureKey;
class MermaidDiagramView;
} // namespace quenda::diagrams

namespace quenda::markdown {

class FlowView;

class MermaidToolbarButton : public Pressable {
    Q_OBJECT
public:
    MermaidToolbarButton(char16_t icon, QString label, QWidget* parent = nullptr);
    void set(char16_t icon, const QString& label, std::optional<QColor> color = std::nullopt);
    const QString& label() const { return _label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    char16_t _icon;
    QString _label;
    std::optional<QColor> _color;
};

// The message of a failed diagram, by the stage that failed.
QString mermaidErrorText(diagrams::MermaidDiagramErrorType type);

class MermaidBlockWidget : public MdBlockWidget {
    Q_OBJECT
public:
    // `complete` is false while a streamed reply has not closed the diagram's fence yet: the
    // block then shows the source as it arrives and draws the diagram once the fence closes (or
    // the source stops changing for a moment), instead of laying the diagram out on every delta.
    MermaidBlockWidget(QString source, const MarkdownTheme& theme, const MarkdownConfig& config,
                       QWidget* parent = nullptr, bool complete = true);
    ~MermaidBlockWidget() override;

    const QString& source() const { return _source; }
    // The source grew (or its fence closed) while the reply streams.
    void setSource(const QString& source, bool complete);
    // Whether the source is shown while the diagram waits for the rest of it.
    bool isPending() const { return _pending; }
    // How long an unfinished source must stay unchanged before it is drawn anyway.
    static constexpr int kPendingDrawMs = 300;
    bool showSource() const { return _showSource; }
    bool copied() const { return _copied; }
    void setShowSource(bool show);
    void copySource();
    // Captures the drawn diagram over the code background and hands the PNG to the config's
    // save action; a failure shows "导出失败: " and the reason for 2 seconds.
    void exportImage();
    QString notice() const;
    MermaidToolbarButton* leftButton() const { return _first; }
    MermaidToolbarButton* rightButton() const { return _second; }
    diagrams::MermaidDiagramView* diagramView() const { return _diagram; }

    QString copyText() const override { return _source; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuildContent();
    void finishPending();
    void updateButtons();
    void showNotice(const QString& text);
    QWidget* errorView(const diagrams::MermaidDiagramError& error);

    QString _source;
    MarkdownTheme _theme;
    MarkdownConfig _config;
    bool _showSource = false;
    bool _pending = false;
    QTimer* _pendingTimer = nullptr;
    bool _copied = false;
    int _copyGeneration = 0;
    std::shared_ptr<diagrams::DiagramCaptureKey> _key;
    diagrams::MermaidDiagramView* _diagram = nullptr;
    FlowView* _sourceView = nullptr;
    MermaidToolbarButton* _first;
    MermaidToolbarButton* _second;
    QLabel* _notice;
};

// A picture of a reply (data:, http(s) or asset URL) with its alternative text as the failure view.
class ImageWidget : public QWidget {
    Q_OBJECT
public:
    ImageWidget(QString url, QString alt, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _url;
    QString _alt;
};

} // namespace quenda::markdown
