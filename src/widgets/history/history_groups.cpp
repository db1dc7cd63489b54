/*
 * Sorts conversations into today, yesterday and earlier by comparing calendar dates in the given
 * zone, keeping their input order within each bucket and dropping empty buckets.
 */
#include "widgets/history/history_groups.h"

namespace quenda {

QList<DateGroup> groupConversationsByDay(const QList<ConversationPtr>& conversations, const QDateTime& now,
                                         const QTimeZone& zone) {
    const QDate today = now.toTimeZone(zone).date();
    const QDate yesterday = today.addDays(-1);
    DateGroup groups[3] = {
        {QStringLiteral("今天"), {}}, {QStringLiteral("昨天"), {}}, {QStringLiteral("更早"), {}}};
    for (const ConversationPtr& c : conversations) {
        const QDate day = c->updatedAt.toTimeZone(zone).date();
        // Any date that is neither today nor yesterday, future dates included, goes to the third
        // bucket.
        const int index = day == today ? 0 : day == yesterday ? 1 : 2;
        groups[index].conversations.append(c);
    }
    QList<DateGroup> out;
    for (DateGroup& g : groups)
        if (!g.conversations.isEmpty())
            out.append(std::move(g));
    return out;
}

} // namespace quenda
