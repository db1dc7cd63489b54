/*
 * A plain-text edit that sizes itself to its content, from one up to kMaxLines wrapped lines, and
 * turns Return into a send request. Every content change first forces a 150% proportional line
 * height on all blocks and then recomputes the fixed height; resizes recompute it as well, since a
 * new width changes wrapping. Input-method events keep a flag saying whether a composition is
 * open, and keyPressEvent reads it to hold sending back.
 */
#include "widgets/chat/chat_input_box.h"

#include "widgets/shared/overlay_scroll_bar.h"
#include "widgets/style/app_fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <cmath>

namespace quenda {

ChatInputBox::ChatInputBox(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setFont(AppFonts::text(14));
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    applyOverlayScrollBars(this);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // This margin is counted twice (top and bottom) in fitHeight's height.
    document()->setDocumentMargin(2);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Fires for user edits and also for the format merge applyLineHeight makes; the _formatting
    // flag turns that nested call into a no-op, while fitHeight still runs.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        applyLineHeight();
        fitHeight();
    });
    // Gives the initial empty document its format and height before any edit arrives.
    applyLineHeight();
    fitHeight();
}

int ChatInputBox::lineHeight() const {
    // Example: a font height of 17.0 px gives 25.5, rounded up to 26 px per line, matching the
    // 150% block line height so the fixed height holds whole lines.
    return static_cast<int>(std::ceil(QFontMetricsF(font()).height() * 1.5));
}

int ChatInputBox::visibleLines() const {
    // Example: a document of 9 lines gives 6, and an empty one gives 1.
    const int lines = std::max(1, static_cast<int>(document()->documentLayout()->documentSize().height()));
    return std::min(lines, kMaxLines);
}

void ChatInputBox::applyLineHeight() {
    if (_formatting)
        return;
    // Set before the merge because mergeBlockFormat emits contentsChanged synchronously and
    // re-enters here through the constructor's connection.
    _formatting = true;
    // Line height 1.5 for every block of the box.
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    // Merges only when some block lacks the proportional type, so an ordinary keystroke adds no
    // format change; only the type is checked, not the 150 value.
    bool needed = false;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        needed = needed || b.blockFormat().lineHeightType() != QTextBlockFormat::ProportionalHeight;
    if (needed) {
        // Joining the previous edit block folds the format change into the user's last edit, so a
        // single undo removes both.
        cursor.joinPreviousEditBlock();
        cursor.mergeBlockFormat(format);
        cursor.endEditBlock();
    }
    _formatting = false;
}

void ChatInputBox::fitHeight() {
    // QPlainTextEdit measures its document in lines; wrapped lines count too.
    int lines = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, kMaxLines);
    // Example: a document margin of 2 gives 4, plus zero contents margins, so 3 lines of 26 px
    // give h = 82.
    const int margins = static_cast<int>(2 * document()->documentMargin()) + contentsMargins().top() +
                        contentsMargins().bottom();
    const int h = lines * lineHeight() + margins;
    // Only on a change: setFixedHeight triggers a resize, which calls fitHeight again, and that
    // second pass then finds the height equal and stops.
    if (height() != h)
        setFixedHeight(h);
}

void ChatInputBox::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // A new width changes wrapping and therefore the line count.
    fitHeight();
}

void ChatInputBox::setTextAndMoveToEnd(const QString& text) {
    setPlainText(text);
    // setPlainText leaves the caret at the start; the cursor is moved and set back so the view
    // follows it.
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::End);
    setTextCursor(c);
}

void ChatInputBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return;
    // Only Qt::Key_Return is matched; keypad Enter, auto-repeated Return and Return during a
    // composition all reach the base class.
    if (enter && !(event->modifiers() & Qt::ShiftModifier) && !event->isAutoRepeat() && !_composing) {
        event->accept();
        emit sendRequested();
        return;
    }
    if (enter && (event->modifiers() & Qt::ShiftModifier)) {
        // Shift+Return inserts a newline character itself and keeps the caret in view.
        insertPlainText(QStringLiteral("\n"));
        ensureCursorVisible();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ChatInputBox::inputMethodEvent(QInputMethodEvent* event) {
    // A non-empty preedit string means a composition is open; the committing event carries an
    // empty preedit and closes it, and the flag is set before the base class applies the event.
    _composing = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

void ChatInputBox::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
}

} // namespace quenda
