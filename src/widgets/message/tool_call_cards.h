#pragma once

// The call cards under an assistant message: one card for skill work and one for every other
// tool call, each with progress while the turn runs, a count and the total time when done, and,
// open, one row per call whose failed result can be opened.

#include "models/message.h"

#include <QWidget>

#include <memory>
#include <optional>

class QTimer;
class QVBoxLayout;

namespace quenda {

// What a card keeps across rebuilds of its bubble: whether it is open and which row is. Decided
// the first time the card has calls: open when one of them is running, so a card first seen during
// a turn stays open after it, and one read from disk starts closed.
struct ToolCallCardState {
    bool known = false;
    bool expanded = false;
    std::optional<int> openRow;
};

class CallSummaryCard : public QWidget {
    Q_OBJECT
public:
    CallSummaryCard(bool skill, QWidget* parent = nullptr);

    // Rebuilds from the calls; false when nothing visible changed.
    bool setCalls(const QList<ToolCall>& calls);
    // Shares a state kept elsewhere (the bubble's per message); without one the card keeps its own.
    void setState(std::shared_ptr<ToolCallCardState> state);
    bool expanded() const { return _state->expanded; }
    std::optional<int> openRow() const { return _state->openRow; }
    void toggle();
    // Opens a row that has a failed result, or closes it when it is the open one.
    void clickRow(int index);
    QString headerText() const;
    int rowCount() const;

private:
    void rebuild();

    bool _skill;
    QList<ToolCall> _calls;
    std::shared_ptr<ToolCallCardState> _state = std::make_shared<ToolCallCardState>();
    QVBoxLayout* _column = nullptr;
    QTimer* _spin = nullptr;
};

class ToolCallCards : public QWidget {
    Q_OBJECT
public:
    explicit ToolCallCards(QWidget* parent = nullptr);
    // False when nothing visible changed.
    bool setCalls(const QList<ToolCall>& calls);
    // The cards of this message keep their open state when the message list builds the bubble
    // again (switching conversations and back).
    void keepStateFor(const QString& messageId);
    QSize sizeHint() const override;
    CallSummaryCard* toolCard() const { return _tools; }
    CallSummaryCard* skillCard() const { return _skills; }

private:
    CallSummaryCard* _skills;
    CallSummaryCard* _tools;
};

} // namespace quenda
