/*
 * Builds one chat message as a column of parts beside an avatar and keeps those parts in step with
 * the shared message. The constructor creates every part hidden, with the reply-only parts made
 * only for assistant messages, and then calls refresh. refresh compares a Snapshot of the
 * message's fields with the last one shown and touches only the parts whose inputs differ.
 * applyFooter places and shows the reply footer from the text and the regenerate permission that
 * setActions passes in. The visible-range and nearby-build calls pass the list's view to the text
 * box's Markdown preview, translated into the preview's own coordinates.
 */
#include "widgets/message/message_bubble.h"

#include "markdown/markdown_plain_text.h"
#include "markdown/markdown_preview.h"
#include "widgets/message/bubble_actions.h"
#include "widgets/message/bubble_markdown.h"
#include "widgets/message/bubble_parts.h"
#include "widgets/message/error_box.h"
#include "widgets/message/reasoning_section.h"
#include "widgets/message/tool_call_cards.h"
#include "widgets/shared/image_preview_dialog.h"
#include "widgets/shared/morphing_dots_loading.h"
#include "widgets/shared/selectable_text.h"
#include "widgets/shared/toast.h"
#include "widgets/style/app_fonts.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace quenda {

// A null message gives _isUser false, so it is built as a reply, and refresh shows nothing for it.
MessageBubble::MessageBubble(ChatMessagePtr message, QWidget* parent)
    : QWidget(parent), _message(std::move(message)),
      _isUser(_message && _message->role == MessageRole::user) {
    // The height for a width comes from the layout (text and images wrap; nothing else does).
    auto* row = new QHBoxLayout(this);
    // setVisibleRange's fallback offsets start with this same 6, so a change to these margins
    // should be made there too.
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(10);
    auto* avatar = new BubbleAvatar(_isUser, this);
    _column = new QVBoxLayout;
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    const Qt::Alignment side = _isUser ? Qt::AlignRight : Qt::AlignLeft;

    // The header line: an empty line of small label text.
    _column->addSpacing(QFontMetrics(AppFonts::text(11)).height());

    _images = new ImageStrip(this);
    _images->hide();
    // The index is passed through to the preview together with the message's image list; the check
    // covers a bubble built without a message.
    connect(_images, &ImageStrip::imageClicked, this, [this](int index) {
        if (_message)
            showAttachmentPreview(this, _message->images, index);
    });
    _column->addWidget(_images, 0, side);

    if (!_isUser) {
        // The message id is the key under which the section remembers the user's open or closed
        // choice, so a rebuilt bubble keeps it.
        _reasoning = new ReasoningSection(messageId(), this);
        _reasoning->hide();
        _column->addWidget(_reasoning, 0, side);
        _callCards = new ToolCallCards(this);
        _callCards->keepStateFor(messageId());
        // The cards take the width current at construction; later changes reach them through
        // setMaxContentWidth.
        _callCards->setMaximumWidth(_maxContentWidth);
        _column->addWidget(_callCards, 0, side);
    }
    _textBox = new TextBox(_isUser, this);
    _textBox->hide();
    if (markdown::MarkdownPreview* preview = _textBox->markdown()) {
        // Unfolded code blocks stay unfolded when the list builds this bubble again.
        const QString id = messageId();
        preview->setCodeBlockStates(codeBlockStatesFor(id));
        preview->setOnCodeBlockToggle(
            [id](int index, bool expanded) { codeBlockStatesFor(id)[index] = expanded; });
    }
    _column->addWidget(_textBox, 0, side);
    if (!_isUser) {
        _footer = new AssistantFooter(this);
        _footer->hide();
        connect(_footer, &AssistantFooter::copyClicked, this, &MessageBubble::copyContent);
        connect(_footer, &AssistantFooter::copyPlainClicked, this, &MessageBubble::copyPlainText);
        connect(_footer, &AssistantFooter::regenerateClicked, this, &MessageBubble::regenerateRequested);
        _column->addWidget(_footer, 0, side);
    } else {
        _userActions = new UserActions(this);
        connect(_userActions, &UserActions::copyClicked, this, &MessageBubble::copyContent);
        connect(_userActions, &UserActions::editClicked, this, [this] { emit editRequested(messageId()); });
        _column->addWidget(_userActions, 0, side);
    }
    // The error box starts below the footer; applyFooter moves the footer under it when a reply
    // has no text.
    _errorBox = new ErrorBox(this);
    _errorBox->hide();
    _column->addWidget(_errorBox, 0, side);
    // The dots stand 4 pixels below the content.
    _dotsRow = new QWidget(this);
    // A fixed 26 by 10 row holds the dots, moved 4 pixels down inside it, so the dots never change
    // the row's size.
    _dotsRow->setFixedSize(26, 10);
    _dots = new MorphingDotsLoading(_dotsRow);
    _dots->move(0, 4);
    _dotsRow->hide();
    _column->addWidget(_dotsRow, 0, side);

    // The stretch on the outer side pushes the column toward the avatar, so questions sit on the
    // right and replies on the left. The column's factor of 100 against the stretch's 1 gives it
    // nearly all the spare width.
    if (_isUser) {
        row->addStretch(1);
        row->addLayout(_column, 100);
        row->addWidget(avatar, 0, Qt::AlignTop);
    } else {
        row->addWidget(avatar, 0, Qt::AlignTop);
        row->addLayout(_column, 100);
        row->addStretch(1);
    }
    // _shown starts with imageCount -1, so this first refresh never matches it and every part
    // receives its first state.
    refresh();
}

void MessageBubble::setMaxContentWidth(int width) {
    // Widths are clamped to at least 120, and an unchanged width returns before any part is
    // touched.
    width = std::max(120, width);
    if (width == _maxContentWidth)
        return;
    _maxContentWidth = width;
    _textBox->setMaxWidth(width);
    if (_reasoning)
        _reasoning->setMaxWidth(width);
    _errorBox->setMaximumWidth(width);
    if (_callCards)
        _callCards->setMaximumWidth(width);
    updateGeometry();
}

bool MessageBubble::refresh() {
    if (!_message)
        return false;
    const ChatMessage& m = *_message;
    // Tool calls are not part of the snapshot; the cards compare them on their own just below.
    Snapshot now{m.content,      m.status,       static_cast<int>(m.images.size()),
                 m.inputTokens,  m.outputTokens, m.errorType,
                 m.errorMessage, m.reasoning,    m.reasoningMs};
    // The call cards follow the message's calls on their own.
    const bool callsChanged = _callCards && _callCards->setCalls(m.toolCalls);
    // A change in the calls alone still asks for new geometry and is reported as a change even
    // when the snapshot matches.
    if (callsChanged)
        updateGeometry();
    if (now == _shown)
        return callsChanged;
    // Images are compared by their count only.
    if (now.imageCount != _shown.imageCount) {
        _images->setImages(m.images);
        _images->setVisible(!m.images.isEmpty());
    }
    // Status is part of the test because the thinking flag below is derived from it.
    if (_reasoning && (now.reasoning != _shown.reasoning || now.reasoningMs != _shown.reasoningMs ||
                       now.status != _shown.status)) {
        // Thinking now: streaming, and the answer has not yet ended the thinking's clock.
        const bool thinking = m.status == MessageStatus::streaming && !m.reasoningMs;
        _reasoning->setReasoning(m.reasoning.value_or(QString()), thinking, m.reasoningMs);
        _reasoning->setVisible(m.reasoning && !m.reasoning->isEmpty());
    }
    const bool hasText = !m.content.isEmpty();
    if (m.content != _shown.content) {
        _textBox->setContent(m.content);
        _textBox->updateGeometry(); // its width follows the text
    }
    // Visibility is set on every pass, not only when the text changed.
    _textBox->setVisible(hasText);
    if (_footer)
        _footer->setTokens(m.inputTokens, m.outputTokens);
    // Called on every change, because whether there is text decides where the footer sits and
    // whether it shows.
    applyFooter();
    const bool isError = m.status == MessageStatus::error;
    // A missing error type falls back to unknown, and a missing error message to an empty string.
    if (isError)
        _errorBox->setError(m.errorType.value_or(ErrorType::unknown), m.errorMessage.value_or(QString()));
    _errorBox->setVisible(isError);
    _dotsRow->setVisible(m.status == MessageStatus::streaming);
    // The snapshot is stored only after every part has been updated, so the next call compares
    // against what is shown.
    _shown = now;
    updateGeometry();
    return true;
}

void MessageBubble::applyFooter() {
    if (!_footer || !_message)
        return;
    const bool hasText = !_message->content.isEmpty();
    _footer->setActions(hasText, _canRegenerate);
    // Under the text when there is some; a failed reply without text shows its "重新生成" under
    // the error box, not above it in the header's place.
    const int footerAt = _column->indexOf(_footer);
    const int wantedAfter = _column->indexOf(hasText ? static_cast<QWidget*>(_textBox) : _errorBox);
    // indexOf returns -1 for a widget that is not in the column; the move happens only when both
    // are found and the footer is not already right after its anchor.
    if (footerAt != wantedAfter + 1 && footerAt >= 0 && wantedAfter >= 0) {
        _column->removeWidget(_footer);
        // The anchor's index is looked up again after the removal, because removing a footer that
        // sat above it shifts it. For example, with the footer at 5 and the error box at 6, the
        // box moves to 5 and the footer goes in at 6.
        _column->insertWidget(_column->indexOf(hasText ? static_cast<QWidget*>(_textBox) : _errorBox) + 1,
                              _footer, 0, Qt::AlignLeft);
    }
    const bool shown = hasText || _canRegenerate;
    // Comparing with isHidden means setVisible and updateGeometry run only when the shown state
    // really flips.
    if (shown == _footer->isHidden()) {
        _footer->setVisible(shown);
        updateGeometry();
    }
}

void MessageBubble::setActions(bool canEdit, bool canRegenerate) {
    if (_userActions)
        _userActions->setEditable(canEdit);
    // Only replies track the regenerate permission; a question has no footer and ignores it.
    if (_footer && canRegenerate != _canRegenerate) {
        _canRegenerate = canRegenerate;
        applyFooter();
    }
}

void MessageBubble::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (_userActions)
        _userActions->setRevealed(true);
}

void MessageBubble::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (_userActions)
        _userActions->setRevealed(false);
}

bool MessageBubble::setVisibleRange(int top, int bottom, bool fromEnd) {
    markdown::MarkdownPreview* md = _textBox->markdown();
    if (!md || _textBox->isHidden())
        return false;
    // Where the reply's text sits in the bubble: from the layout once it ran, else from the
    // header above it and the footer below it.
    const bool placed = _textBox->y() > 0 && md->height() > 1;
    bool waiting;
    if (fromEnd) {
        // With fromEnd, the range is measured up from the bubble's bottom edge, so the gap between
        // the preview's bottom and the bubble's bottom is added. For example, top -500 with a gap
        // of 44 becomes -456 from the preview's bottom.
        const int below = placed ? height() - md->mapTo(this, QPoint(0, md->height())).y() : 6 + 12 + 26;
        waiting = md->setVisibleRange(top + below, bottom + below, true);
    } else {
        // Measured from the top, the preview's offset inside the bubble is subtracted to turn
        // bubble coordinates into the preview's own.
        const int above =
            placed ? md->mapTo(this, QPoint(0, 0)).y() : 6 + QFontMetrics(AppFonts::text(11)).height() + 12;
        waiting = md->setVisibleRange(top - above, bottom - above, false);
    }
    // Blocks waiting to be built change the text's height, so the cached heights are dropped now.
    if (waiting)
        textHeightChanged();
    return waiting;
}

bool MessageBubble::buildNearby() {
    markdown::MarkdownPreview* md = _textBox->markdown();
    // The preview is asked to build only when it exists and the text box is shown; a false result
    // from it leaves the geometry alone.
    if (!md || _textBox->isHidden() || !md->buildNearby())
        return false;
    textHeightChanged();
    return true;
}

void MessageBubble::textHeightChanged() {
    // Measured again at once (not after the layout's own turn): the cached heights go now.
    _textBox->updateGeometry();
    // Invalidating the column drops its cached size hints, so the next height-for-width query
    // measures the new text height.
    _column->invalidate();
    updateGeometry();
}

bool MessageBubble::hasNearbyPending() const {
    const markdown::MarkdownPreview* md = _textBox->markdown();
    return md && !_textBox->isHidden() && md->hasNearbyPending();
}

int MessageBubble::takeShiftAbove() {
    markdown::MarkdownPreview* md = _textBox->markdown();
    // Returns 0 when the text box has no Markdown preview.
    return md ? md->takeShiftAbove() : 0;
}

bool MessageBubble::showsDots() const {
    return !_dotsRow->isHidden();
}

void MessageBubble::copyContent() {
    if (!_message)
        return;
    // The raw content is copied, Markdown syntax included; copyPlainText strips it.
    QApplication::clipboard()->setText(_message->content);
    Toast::show(this, QStringLiteral("已复制到剪贴板"));
}

void MessageBubble::copyPlainText() {
    if (!_message)
        return;
    QApplication::clipboard()->setText(markdown::markdownToPlainText(_message->content));
    Toast::show(this, QStringLiteral("已复制到剪贴板"));
}

} // namespace quenda
