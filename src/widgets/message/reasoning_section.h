#pragma once

// The model's thinking above a reply: a header line ("思考过程" while the model thinks, "已思考 N 秒"
// once the answer has begun) that folds and unfolds a quieter Markdown view of the thinking, and a
// copy button. It stays open while the model thinks and folds itself when the answer starts,
// unless the user opened or closed it by hand.

#include <QWidget>

#include <optional>

namespace quenda {

namespace markdown {
class MarkdownPreview;
struct MarkdownTheme;
} // namespace markdown
struct AppTheme;
class IconButton;
class ReasoningHeader;

// The look of the thinking: the reply's Markdown look, smaller and in the muted text colour.
markdown::MarkdownTheme reasoningMarkdownTheme(const AppTheme& theme);

class ReasoningSection : public QWidget {
public:
    // `messageId` keeps the user's open or closed choice when the list builds the bubble again.
    explicit ReasoningSection(const QString& messageId, QWidget* parent = nullptr);

    // `thinking`: the model is thinking now. `ms`: how long it thought, when known.
    void setReasoning(const QString& text, bool thinking, std::optional<int> ms);
    QString reasoning() const { return _text; }
    bool isExpanded() const { return _expanded; }
    // A change made by the user: kept from then on.
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!_expanded); }
    QString headerText() const;
    // Copies the whole thinking as Markdown source and says so.
    void copy();
    void setMaxWidth(int width);

    QWidget* header() const;
    IconButton* copyButton() const { return _copy; }
    markdown::MarkdownPreview* preview() const { return _preview; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void apply(bool expanded);
    void place();

    QString _messageId;
    QString _text;
    bool _thinking = false;
    std::optional<int> _ms;
    bool _expanded = false;
    bool _previewCurrent = false; // the preview shows _text (it is filled only while open)
    int _maxWidth = 720;
    ReasoningHeader* _header = nullptr;
    IconButton* _copy = nullptr;
    markdown::MarkdownPreview* _preview = nullptr;
};

} // namespace quenda
