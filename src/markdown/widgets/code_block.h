// A fenced code block: a toolbar with the language badge and a copy button, the code (coloured by
// the syntax highlighter, selectable, scrolling sideways instead of wrapping) and, for long
// blocks, a bar that folds and unfolds it.
#pragma once

#include "markdown/highlight/highlight.h"
#include "markdown/markdown_config.h"
#include "markdown/markdown_theme.h"
#include "markdown/widgets/block_view.h"

#include "widgets/shared/pressable.h"

#include <functional>
#include <optional>

class QScrollArea;

namespace quenda::markdown {

class FlowView;

// "复制" with a copy icon; after a tap "已复制" with a check in green for 2 seconds.
class CopyButton : public Pressable {
    Q_OBJECT
public:
    explicit CopyButton(QString text, QWidget* parent = nullptr);
    void setText(const QString& text) { _text = text; }
    bool copied() const { return _copied; }
    QSize sizeHint() const override;
    void copy();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _text;
    bool _copied = false;
    int _generation = 0;
};

// The colour of a highlighter class name in the light or dark palette.
QColor highlightColor(const QString& scope, bool dark);
// One coloured stretch of code after the class tree is flattened (innermost class wins).
struct ColourSpan {
    int start;
    int length;
    QColor color;
    bool operator==(const ColourSpan&) const = default;
};
std::vector<ColourSpan> flattenHighlight(const HighlightResult& result, bool dark, int codeLength);

class CodeBlockWidget : public MdBlockWidget {
    Q_OBJECT
public:
    CodeBlockWidget(QString code, std::optional<QString> language, const MarkdownTheme& theme,
                    const MarkdownConfig& config, std::optional<bool> initialExpanded,
                    std::function<void(bool)> onToggle, QWidget* parent = nullptr);

    const QString& code() const { return _code; }
    const std::optional<QString>& language() const { return _language; }
    // Replaces the code (a streamed block growing); keeps the fold state. Code that only grew is
    // added to the shown text in place and coloured on the thread pool: the new end stays plain
    // until its colours arrive, and only what changed is coloured again.
    void setCode(const QString& code);
    // Whether colours are being worked out on the thread pool (tests).
    bool highlightPending() const { return _highlightRunning; }
    bool foldApplies() const;
    bool isExpanded() const { return _isExpanded; }
    void toggle();
    // The text on show (the first lines when folded).
    QString shownText() const;
    QString foldText() const;
    // Colour runs applied to the shown text (empty when drawn plain).
    const std::vector<ColourSpan>& colours() const { return _colours; }
    CopyButton* copyButton() const { return _copy; }
    FlowView* codeView() const { return _view; }
    QRect foldBarRect() const;

    QString copyText() const override { return _code; }
    int naturalWidth(int cap) const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void rebuildText();
    void placeCode();
    bool wantsColours() const;
    // Colours the shown text on the thread pool; one run at a time, the newest text next.
    void highlightLater();
    void applyColours(const std::optional<HighlightResult>& result, const QString& forText);
    int lineCount() const;
    int codeHeight() const;

    QString _code;
    std::optional<QString> _language;
    MarkdownTheme _theme;
    bool _fold;
    int _threshold;
    bool _isExpanded;
    std::function<void(bool)> _onToggle;
    QScrollArea* _scroll;
    FlowView* _view;
    CopyButton* _copy;
    std::vector<ColourSpan> _colours;
    QString _shown; // the text in the code view
    int _highlightGeneration = 0;
    bool _highlightRunning = false;
    bool _highlightAgain = false;
    int _lines = 0;
};

} // namespace quenda::markdown
