#pragma once

// One message of the conversation: the avatar, the attached images, the model's thinking above a
// reply, the text in a rounded box (plain, selectable), the token counts and the copy action under
// a reply (with copying it as plain text and, on the last one, answering again), the copy and edit
// actions of a question while the pointer is over it, the error box of a failed or stopped reply
// and the loading dots while it streams. The
// bubble reads the message it shows again on refresh() and changes only what changed.

#include "models/message.h"

#include <QWidget>

class QVBoxLayout;

namespace quenda {

class AssistantFooter;
class BubbleAvatar;
class ErrorBox;
class ImageStrip;
class MorphingDotsLoading;
class ReasoningSection;
class TextBox;
class ToolCallCards;
class UserActions;

class MessageBubble : public QWidget {
    Q_OBJECT
public:
    explicit MessageBubble(ChatMessagePtr message, QWidget* parent = nullptr);

    const ChatMessagePtr& message() const { return _message; }
    QString messageId() const { return _message ? _message->id : QString(); }
    bool isUser() const { return _isUser; }
    // Re-reads the message; returns true when something visible changed.
    bool refresh();
    // Text boxes, cards and error boxes are at most this wide (72 % of the window).
    void setMaxContentWidth(int width);
    int maxContentWidth() const { return _maxContentWidth; }

    // The parts (null or hidden when absent), for tests.
    TextBox* textBox() const { return _textBox; }
    ImageStrip* images() const { return _images; }
    AssistantFooter* footer() const { return _footer; }
    ErrorBox* errorBox() const { return _errorBox; }
    ToolCallCards* callCards() const { return _callCards; }
    ReasoningSection* reasoning() const { return _reasoning; } // null for the user
    MorphingDotsLoading* dots() const { return _dots; }
    bool showsDots() const;

    // What may be done with the message now (the chat panel decides): a question may be edited,
    // the last reply answered again. Neither is offered until set.
    void setActions(bool canEdit, bool canRegenerate);
    UserActions* userActions() const { return _userActions; } // null for a reply

    // The part of the bubble the list shows (its own coordinates; with `fromEnd`, measured from
    // its bottom edge, negative above it): a long reply builds only its blocks near that part.
    // True when blocks came near that wait to be built (the next measure builds them).
    bool setVisibleRange(int top, int bottom, bool fromEnd);
    // Builds one more block of the reply near the part shown; false when none is left to build.
    bool buildNearby();
    bool hasNearbyPending() const;
    // The height that blocks built above the part shown added since the last call.
    int takeShiftAbove();

    void copyContent();
    // The reply as shown, without the Markdown syntax.
    void copyPlainText();

signals:
    void editRequested(const QString& id);
    void regenerateRequested();

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void applyFooter();
    void textHeightChanged();

    struct Snapshot {
        QString content;
        MessageStatus status = MessageStatus::done;
        int imageCount = -1;
        std::optional<int> inputTokens;
        std::optional<int> outputTokens;
        std::optional<ErrorType> errorType;
        std::optional<QString> errorMessage;
        std::optional<QString> reasoning;
        std::optional<int> reasoningMs;
        bool operator==(const Snapshot&) const = default;
    };

    ChatMessagePtr _message;
    bool _isUser;
    int _maxContentWidth = 720;
    Snapshot _shown;
    QVBoxLayout* _column = nullptr;
    ImageStrip* _images = nullptr;
    ToolCallCards* _callCards = nullptr;
    ReasoningSection* _reasoning = nullptr;
    TextBox* _textBox = nullptr;
    AssistantFooter* _footer = nullptr;
    UserActions* _userActions = nullptr;
    bool _canRegenerate = false;
    ErrorBox* _errorBox = nullptr;
    QWidget* _dotsRow = nullptr;
    MorphingDotsLoading* _dots = nullptr;
};

} // namespace quenda
