#pragma once

// The call cards under an assistant message: one card for skill work and one for every other
// tool call, each with progress while the turn runs, a count and the total time when done, and,
// open, one row per call whose failed result can be opened.

#include "models/message.h"

#include <QWidget>

#include <optional>

class QTimer;
class QVBoxLayout;

namespace quenda {

class CallSummaryCard : public QWidget {
    Q_OBJECT
public:
    CallSummaryCard(bool skill, QWidget* parent = nullptr);

    // Rebuilds from the calls; false when nothing visible changed.
    bool setCalls(const QList<ToolCall>& calls);
    bool expanded() const { return _expanded; }
    std::optional<int> openRow() const { return _openRow; }
    void toggle();
    // Opens a row that has a failed result, or closes it when it is the open one.
    void clickRow(int index);
    QString headerText() const;
    int rowCount() const;

private:
    void rebuild();

    bool _skill;
    QList<ToolCall> _calls;
    bool _expanded = false;
    bool _stateKnown = false;
    std::optional<int> _openRow;
    QVBoxLayout* _column = nullptr;
    QTimer* _spin = nullptr;
};

class ToolCallCards : public QWidget {
    Q_OBJECT
public:
    explicit ToolCallCards(QWidget* parent = nullptr);
    // False when nothing visible changed.
    bool setCalls(const QList<ToolCall>& calls);
    QSize sizeHint() const override;
    CallSummaryCard* toolCard() const { return _tools; }
    CallSummaryCard* skillCard() const { return _skills; }

private:
    CallSummaryCard* _skills;
    CallSummaryCard* _tools;
};

} // namespace quenda
