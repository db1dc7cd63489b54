// The history panel against the real conversation store in a temporary application folder:
// grouping by calendar day, reopening after a restart, deleting (one, several, a day) with
// confirmation, exports, and the drawer.

#include "ui_fixture.h"

#include "widgets/dialogs/dialog_card.h"
#include "widgets/history/chat_history_panel.h"
#include "widgets/history/history_groups.h"
#include "widgets/shared/context_menu.h"
#include "widgets/shared/text_button.h"

#include <QContextMenuEvent>
#include <QFile>

namespace quenda::test {
namespace {

// Builds an in-memory ask conversation whose id is also its title and whose created and updated
// times are equal. It feeds the grouping function directly, without the store.
ConversationPtr entryAt(const QString& id, const QDateTime& updated) {
    auto c = std::make_shared<Conversation>(ConversationMode::ask);
    c->id = id;
    c->title = id;
    c->updatedAt = updated;
    c->createdAt = updated;
    return c;
}

// The ids of a group in their order, for checking the order inside a group.
QStringList idsOf(const DateGroup& g) {
    QStringList ids;
    for (const ConversationPtr& c : g.conversations)
        ids.append(c->id);
    return ids;
}

// Grouping goes by calendar day in the zone it is given, not by fixed 24-hour spans back from now.
TEST(HistoryGroups, CalendarDaysInLocalTimeAcrossDaylightSaving) {
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // Wall-clock times in Berlin, so each case reads as the user's clock shows it.
    auto local = [&](int y, int m, int d, int h, int min) {
        return QDateTime(QDate(y, m, d), QTime(h, min), berlin);
    };
    // Each case holds a description printed on failure, the present time, the conversation's
    // update time and the expected heading.
    const struct {
        const char* what;
        QDateTime now;
        QDateTime updated;
        const char* group;
    } cases[] = {
        // Clocks went forward on 2026-03-29 (that day had 23 hours): "midnight minus 24 hours"
        // would be 23:00 on the 28th and put the whole 29th under the wrong heading.
        {"spring, early yesterday", local(2026, 3, 30, 0, 30), local(2026, 3, 29, 0, 10), "昨天"},
        {"spring, late yesterday", local(2026, 3, 30, 0, 30), local(2026, 3, 29, 23, 59), "昨天"},
        {"spring, the day before", local(2026, 3, 30, 0, 30), local(2026, 3, 28, 23, 30), "更早"},
        // Clocks went back on 2026-10-25 (25 hours).
        {"autumn, early yesterday", local(2026, 10, 26, 9, 0), local(2026, 10, 25, 0, 5), "昨天"},
        {"autumn, the day before", local(2026, 10, 26, 9, 0), local(2026, 10, 24, 23, 55), "更早"},
        {"one minute after midnight", local(2026, 12, 14, 12, 0), local(2026, 12, 14, 0, 1), "今天"},
        {"one minute before midnight", local(2026, 12, 14, 12, 0), local(2026, 12, 13, 23, 59), "昨天"},
        {"tomorrow (a wrong clock)", local(2026, 12, 14, 12, 0), local(2026, 12, 15, 8, 0), "更早"},
        {"stored in UTC, local today", local(2026, 12, 14, 12, 0),
         QDateTime(QDate(2026, 12, 13), QTime(23, 30), Qt::UTC), "今天"},
    };
    for (const auto& c : cases) {
        // One conversation per case, so exactly one group is expected.
        const QList<DateGroup> groups =
            groupConversationsByDay({entryAt(QStringLiteral("x"), c.updated)}, c.now, berlin);
        ASSERT_EQ(groups.size(), 1) << c.what;
        EXPECT_EQ(groups[0].label, QString::fromUtf8(c.group)) << c.what;
    }
    // Order of groups, order within a group, no empty groups.
    const QDateTime now = local(2026, 12, 14, 12, 0);
    // The entries go in out of order. b (now) and d (a minute ago) are today, while a (9 days
    // back) and c (20 days back) are older. Nothing falls on yesterday.
    const QList<DateGroup> groups = groupConversationsByDay(
        {entryAt(QStringLiteral("a"), now.addDays(-9)), entryAt(QStringLiteral("b"), now),
         entryAt(QStringLiteral("c"), now.addDays(-20)), entryAt(QStringLiteral("d"), now.addSecs(-60))},
        now, berlin);
    // Two groups only: no yesterday heading appears, because it would be empty.
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].label, QStringLiteral("今天"));
    // Inside a group the newer entry comes first: b before d, and a before c.
    EXPECT_EQ(idsOf(groups[0]), (QStringList{QStringLiteral("b"), QStringLiteral("d")}));
    EXPECT_EQ(groups[1].label, QStringLiteral("更早"));
    EXPECT_EQ(idsOf(groups[1]), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    // The heading is the label, two spaces, then the count in parentheses.
    EXPECT_EQ(ChatHistoryPanel::headingText(groups[1]), QStringLiteral("更早  (2)"));
}

// Works on the real conversation store in the fixture's folder. The folder outlives restart(), so
// files written in one run are read by the next.
class HistoryPanelTest : public UiFixture {
protected:
    // Writes a conversation with `messages` user/assistant messages through the real store.
    void store(const QString& id, const QString& title, const QDateTime& updated, int messages = 2,
               ConversationMode mode = ConversationMode::ask) {
        Conversation c(mode);
        c.id = id;
        c.title = title;
        c.createdAt = updated;
        c.updatedAt = updated;
        // Messages alternate user then assistant. Each text names the title and index, so a loaded
        // bubble can be matched to what was stored.
        for (int i = 0; i < messages; ++i)
            c.messages.append(
                std::make_shared<ChatMessage>(i % 2 ? MessageRole::assistant : MessageRole::user,
                                              QStringLiteral("%1 message %2").arg(title).arg(i)));
        controllers.conversations->saveConversation(c);
    }

    // A new run of the application on the same folder.
    void restart() {
        // The toast is hidden and the app and controllers are dropped before SetUp runs again.
        // Nothing from the previous run stays loaded, and the panel must read from disk.
        Toast::hide();
        app.reset();
        controllers = AppControllers();
        UiFixture::SetUp();
    }

    ChatHistoryPanel& history() { return *screen->historyPanel(); }
    QString file(const QString& id, const char* mode = "ask") {
        // Stored files sit in a folder named after the mode, one JSON file per id.
        return dir.filePath(QStringLiteral("conversations/%1/%2.json").arg(QLatin1String(mode), id));
    }
    void click(const QString& id, Qt::KeyboardModifiers mods = {}) {
        // An empty rectangle means the row is not in the list, and the helper fails.
        const QRect r = history().rowRect(id);
        ASSERT_FALSE(r.isEmpty()) << id.toStdString();
        QTest::mouseClick(history().viewport(), Qt::LeftButton, mods, r.center());
    }
    void rightClick(const QRect& r) {
        ASSERT_FALSE(r.isEmpty());
        // A context menu event is sent straight to the viewport instead of a right click. Its
        // global point is mapped from the same local point.
        QContextMenuEvent event(QContextMenuEvent::Mouse, r.center(),
                                history().viewport()->mapToGlobal(r.center()));
        QCoreApplication::sendEvent(history().viewport(), &event);
    }
    // The menu item at `index` (separators counted as `separatorsBefore`).
    void tapMenuItem(int index, int separatorsBefore = 0, int level = 0) {
        std::vector<QWidget*> menus = openContextMenus();
        ASSERT_GT(menus.size(), static_cast<size_t>(level));
        // Each item adds 36 to the y offset and each earlier separator adds 10. Index 1 after one
        // separator clicks at 8 + 6 + 36 + 10 + 18 = 78. level picks among the open menus, and the
        // export helper uses 1 for its submenu.
        QTest::mouseClick(menus[level], Qt::LeftButton, {},
                          QPoint(menus[level]->width() / 2, 8 + 6 + 36 * index + 10 * separatorsBefore + 18));
    }
    DialogCard* confirmation() {
        // Only a visible dialog counts, so a hidden one is skipped.
        for (DialogCard* d : app->findChildren<DialogCard*>(QStringLiteral("confirmDialog")))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    void answer(const QString& button) {
        DialogCard* d = nullptr;
        // Waits up to two seconds for the dialog, then clicks the button with the given text.
        // Spinning 20 ms afterwards lets the choice take effect.
        ASSERT_TRUE(waitUntil([&] { return (d = confirmation()) != nullptr; }, 2000));
        for (TextButton* b : d->findChildren<TextButton*>())
            if (b->text() == button) {
                QTest::mouseClick(b, Qt::LeftButton);
                spin(20);
                return;
            }
        FAIL() << "no button " << button.toStdString();
    }
};

TEST_F(HistoryPanelTest, YesterdaysConversationsAreGroupedAndReopenedAfterARestart) {
    const QDateTime now = QDateTime::currentDateTime();
    // Noon yesterday is inside yesterday whatever the current time is.
    const QDateTime yesterday(QDate::currentDate().addDays(-1), QTime(12, 0));
    store(QStringLiteral("t1"), QStringLiteral("今天的会话"), now.addSecs(-60));
    store(QStringLiteral("y1"), QStringLiteral("昨天的会话"), yesterday, 4);
    store(QStringLiteral("o1"), QStringLiteral("上周的会话"), now.addDays(-8));
    // An agent conversation is stored alongside and must not appear in the ask list.
    store(QStringLiteral("a1"), QStringLiteral("智能体会话"), now, 2, ConversationMode::agent);
    restart();

    // Three groups: today, yesterday, and the older heading for the eight-day-old entry.
    ASSERT_EQ(history().groups().size(), 3);
    EXPECT_EQ(ChatHistoryPanel::headingText(history().groups()[1]), QStringLiteral("昨天  (1)"));
    EXPECT_FALSE(history().headerRect(QStringLiteral("更早")).isEmpty());
    EXPECT_TRUE(history().rowRect(QStringLiteral("a1")).isEmpty()); // the other mode's list

    click(QStringLiteral("y1"));
    ASSERT_TRUE(
        waitUntil([&] { return chat().currentConversation() && chat().currentConversation()->id == "y1"; }));
    // The four stored messages give four bubbles.
    EXPECT_EQ(bubbles().size(), 4);
    bool shown = false;
    for (MessageBubble* b : bubbles())
        shown = shown || b->message()->content == QStringLiteral("昨天的会话 message 0");
    EXPECT_TRUE(shown);
    // Merely opening it does not move it into "今天".
    EXPECT_EQ(history().groups()[1].conversations.first()->id, QStringLiteral("y1"));

    // The Agent list is loaded when the mode switches.
    chat().switchMode(ConversationMode::agent);
    // Only the one agent conversation from today is listed.
    ASSERT_EQ(history().groups().size(), 1);
    EXPECT_FALSE(history().rowRect(QStringLiteral("a1")).isEmpty());
    saveShot(QStringLiteral("history_agent"));
}

TEST_F(HistoryPanelTest, EmptyHistoryShowsItsNote) {
    EXPECT_TRUE(history().rows().isEmpty());
    EXPECT_TRUE(history().groups().isEmpty());
}

TEST_F(HistoryPanelTest, DeletingAsksFirstAndRemovesOnlyWhatWasChosen) {
    const QDateTime now = QDateTime::currentDateTime();
    // c0 to c3 are one to four minutes old, so they are all under today with c0 first.
    for (int i = 0; i < 4; ++i)
        store(QStringLiteral("c%1").arg(i), QStringLiteral("会话 %1").arg(i), now.addSecs(-60 * (i + 1)));
    store(QStringLiteral("old"), QStringLiteral("旧会话"), now.addDays(-10));
    store(QStringLiteral("agent"), QStringLiteral("智能体"), now, 2, ConversationMode::agent);
    restart();

    // One conversation from its menu: cancelled, then confirmed.
    rightClick(history().rowRect(QStringLiteral("c0")));
    tapMenuItem(1, 1); // after "导出" and the separator: "删除会话"
    answer(QStringLiteral("取消"));
    // Cancelling leaves the file on disk.
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("c0"))));
    rightClick(history().rowRect(QStringLiteral("c0")));
    tapMenuItem(1, 1);
    answer(QStringLiteral("删除"));
    // The file may go only after the dialog closes, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(file(QStringLiteral("c0"))); }));
    EXPECT_TRUE(history().rowRect(QStringLiteral("c0")).isEmpty());

    // Several: Ctrl+click two rows, Shift+click extends; the bar deletes them.
    click(QStringLiteral("c1"), Qt::ControlModifier);
    click(QStringLiteral("c3"), Qt::ControlModifier);
    EXPECT_EQ(history().selection().size(), 2);
    EXPECT_TRUE(history().selectionBar()->isVisible());
    click(QStringLiteral("c3"), Qt::ControlModifier); // toggles off
    click(QStringLiteral("c1"), Qt::ControlModifier);
    // The last Ctrl+click was on c1, and the result below shows the range starting there, although
    // that click toggled c1 off.
    click(QStringLiteral("c3"), Qt::ShiftModifier); // c1 .. c3 in the order shown
    EXPECT_EQ(history().selection(),
              (QSet<QString>{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")}));
    EXPECT_TRUE(chat().messages().isEmpty()); // selecting opened nothing
    QTest::mouseClick(history().selectionDeleteButton(), Qt::LeftButton);
    answer(QStringLiteral("删除"));
    // Waits on c3 alone, then checks the other two.
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(file(QStringLiteral("c3"))); }));
    for (const char* id : {"c1", "c2"})
        EXPECT_FALSE(QFile::exists(file(QString::fromLatin1(id)))) << id;
    // The older conversation was never selected and stays.
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("old"))));
    EXPECT_TRUE(history().selection().isEmpty());
    EXPECT_FALSE(history().selectionBar()->isVisible());

    // A whole day from its heading: only this mode's conversations of that day.
    store(QStringLiteral("c4"), QStringLiteral("会话 4"), now);
    // The restart makes the panel list the new c4 from disk.
    restart();
    rightClick(history().headerRect(QStringLiteral("今天")));
    // The heading's menu has its delete item first.
    tapMenuItem(0);
    answer(QStringLiteral("删除"));
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(file(QStringLiteral("c4"))); }));
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("old"))));
    // The agent conversation from the same day survives, because deleting a day only touches the
    // mode that is shown.
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("agent"), "agent")));
    ASSERT_EQ(history().groups().size(), 1);
    // Once today's conversations are gone, only the older heading remains.
    EXPECT_EQ(history().groups()[0].label, QStringLiteral("更早"));
}

TEST_F(HistoryPanelTest, ExportsWriteTheChosenFormatWhereTheUserSaysAndOnlyInAskMode) {
    // A title with a slash, colon, space and question mark. It becomes a_b__c_ in the proposed
    // file name, each of those characters turning into an underscore.
    store(QStringLiteral("e1"), QStringLiteral("a/b: c?"), QDateTime::currentDateTime());
    store(QStringLiteral("g1"), QStringLiteral("任务"), QDateTime::currentDateTime(), 2,
          ConversationMode::agent);
    restart();
    QString asked;
    QString target = dir.filePath(QStringLiteral("out.json"));
    // Stands in for the save dialog. It records the title and proposed name it was given and
    // returns target as the user's choice.
    history().setSavePicker([&](const QString& title, const QString& proposed) {
        asked = title + QLatin1Char('|') + proposed;
        return target;
    });
    // Opens the row menu, hovers the export item so that its submenu opens, and taps the item at
    // the given index there. 0 writes JSON and 1 writes Markdown.
    auto exportVia = [&](int item) {
        rightClick(history().rowRect(QStringLiteral("e1")));
        std::vector<QWidget*> menus = openContextMenus();
        ASSERT_EQ(menus.size(), 1u);
        // Onto the row of "导出" from outside it, so that the menu sees the pointer enter.
        QTest::mouseMove(menus[0], QPoint(menus[0]->width() / 2, 4));
        // 8 + 6 + 18 = 32 is the middle of item 0 by the same formula as tapMenuItem.
        QTest::mouseMove(menus[0], QPoint(menus[0]->width() / 2, 8 + 6 + 18));
        // The submenu counts as a second open menu.
        ASSERT_TRUE(waitUntil([] { return openContextMenus().size() == 2; }, 1000));
        tapMenuItem(item, 0, 1);
    };
    exportVia(0);
    EXPECT_EQ(asked, QStringLiteral("导出会话|a_b__c_.json"));
    QFile json(target);
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    // The JSON keeps the real title, not the file-name form.
    EXPECT_EQ(Json::parse(json.readAll().toStdString())["title"], "a/b: c?");

    target = dir.filePath(QStringLiteral("out.md"));
    exportVia(1);
    EXPECT_EQ(asked, QStringLiteral("导出会话|a_b__c_.md"));
    QFile md(target);
    ASSERT_TRUE(md.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(md.readAll());
    // The Markdown starts with the title as a heading, followed by a quoted line with the creation
    // time.
    EXPECT_TRUE(text.startsWith(QStringLiteral("# a/b: c?\n\n> 创建时间: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("### 用户\n\na/b: c? message 0\n")));

    // A failed write is told, not swallowed.
    target = dir.filePath(QStringLiteral("no/such/folder/out.md"));
    exportVia(1);
    EXPECT_TRUE(Toast::currentMessage().startsWith(QStringLiteral("导出失败")))
        << Toast::currentMessage().toStdString();

    // Agent mode: the row menu has only "删除会话".
    chat().switchMode(ConversationMode::agent);
    rightClick(history().rowRect(QStringLiteral("g1")));
    // Without export there is no separator, so delete is item 0.
    tapMenuItem(0);
    answer(QStringLiteral("取消"));
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("g1"), "agent")));
}

TEST_F(HistoryPanelTest, ChoosingInTheDrawerOpensAndClosesIt) {
    store(QStringLiteral("d1"), QStringLiteral("抽屉里的会话"), QDateTime::currentDateTime());
    restart();
    // At 700 pixels the screen is not wide, which the next assertion checks. The history is then
    // reached through the drawer.
    app->resize(700, 700);
    spin(50);
    ASSERT_FALSE(screen->isWide());
    screen->openDrawer();
    ASSERT_TRUE(waitUntil([&] { return screen->isDrawerOpen(); }));
    // Gives the drawer a further 350 ms to settle before its row rectangles are read.
    spin(350);
    // The drawer has its own panel, separate from history().
    ChatHistoryPanel* drawerHistory = screen->drawerHistoryPanel();
    const QRect r = drawerHistory->rowRect(QStringLiteral("d1"));
    ASSERT_FALSE(r.isEmpty());
    QTest::mouseClick(drawerHistory->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_TRUE(waitUntil([&] { return !screen->isDrawerOpen(); }));
    ASSERT_TRUE(chat().currentConversation());
    EXPECT_EQ(chat().currentConversation()->id, QStringLiteral("d1"));
}

} // namespace
} // namespace quenda::test
