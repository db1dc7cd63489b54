#pragma once

// Grouping of the history by the calendar day of each conversation's last update, in local time:
// "今天", "昨天", then "更早" (a date after today, from a wrong clock, included). Comparing
// calendar dates rather than "midnight minus 24 hours" keeps the groups right on the days when
// the clock moves for daylight saving.

#include "models/message.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

namespace quenda {

struct DateGroup {
    QString label;
    QList<ConversationPtr> conversations; // in the order of the list given
};

// Non-empty groups in the order "今天", "昨天", "更早".
QList<DateGroup> groupConversationsByDay(const QList<ConversationPtr>& conversations, const QDateTime& now,
                                         const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace quenda
