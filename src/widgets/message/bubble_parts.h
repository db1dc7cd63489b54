#pragma once

// The pieces of a message bubble: the avatar, the attached images, the rounded text box and the
// line of token counts with the copy button.

#include "models/message.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

namespace quenda {

namespace markdown {
class MarkdownPreview;
}
class SelectableText;

class BubbleAvatar : public QWidget {
public:
    BubbleAvatar(bool isUser, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool _isUser;
};

// A wrapping row of image thumbnails (at most 200 x 200 each, 8 pixels apart). A click reports
// the index of the image.
class ImageStrip : public QWidget {
    Q_OBJECT
public:
    explicit ImageStrip(QWidget* parent = nullptr);
    void setImages(const QList<ImageAttachment>& images);
    int imageCount() const { return static_cast<int>(_thumbs.size()); }
    bool isBroken(int index) const { return _thumbs.value(index).isNull(); }
    QRect thumbRect(int index) const; // at the current width

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void imageClicked(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<QRect> layoutAt(int width) const;
    QSize thumbSize(int index) const;

    QList<QPixmap> _thumbs;
};

// The rounded box around a message's text; the corner next to the avatar is sharper. The user's
// text is plain; a reply is Markdown.
class TextBox : public QWidget {
public:
    TextBox(bool isUser, QWidget* parent = nullptr);
    SelectableText* text() const { return _text; }                    // null for a reply
    markdown::MarkdownPreview* markdown() const { return _markdown; } // null for the user
    void setContent(const QString& content);
    QString content() const;
    void setMaxWidth(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* body() const;

    bool _isUser;
    int _maxWidth = 720;
    SelectableText* _text = nullptr;
    markdown::MarkdownPreview* _markdown = nullptr;
};

class BubbleAction;

// "输入 N · 输出 M" (when both counts are known) and the actions under a reply: "复制" (the Markdown
// source), "复制纯文本" (the text as shown) and, on the last reply while no reply is being
// generated, "重新生成".
class AssistantFooter : public QWidget {
    Q_OBJECT
public:
    explicit AssistantFooter(QWidget* parent = nullptr);
    void setTokens(std::optional<int> input, std::optional<int> output);
    QString tokenText() const { return _tokens; }
    // The copy actions need text; answering again does not (a failed reply may have none).
    void setActions(bool hasText, bool canRegenerate);
    BubbleAction* copyButton() const { return _copy; }
    BubbleAction* copyPlainButton() const { return _copyPlain; }
    BubbleAction* regenerateButton() const { return _regenerate; }

signals:
    void copyClicked();
    void copyPlainClicked();
    void regenerateClicked();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int tokensWidth() const;

    QString _tokens;
    QWidget* _tokenRoom;
    BubbleAction* _copy;
    BubbleAction* _copyPlain;
    BubbleAction* _regenerate;
};

} // namespace quenda
