/*
 * Watches every event sent in the application and, on a key press, runs the matching entry of a
 * fixed table of key combinations, each paired with a description and an action. The constructor
 * builds the table and installs the filter on the application, and the destructor removes it.
 * eventFilter strips the keypad modifier and finds the first entry equal to the press. It then
 * checks with reachesThePage that the receiver belongs to the chat page and returns what the
 * action returns, so false lets the key go on to its widget. listed turns the described entries
 * into pairs for the settings dialog.
 */
#include "screens/chat_shortcuts.h"

#include "controllers/chat_provider.h"
#include "screens/chat_screen.h"
#include "widgets/chat/chat_input_box.h"
#include "widgets/chat/chat_panel.h"
#include "widgets/chat/input_card.h"
#include "widgets/navigation/navigator.h"
#include "widgets/shared/toast.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>

namespace quenda {

// The screen is the QObject parent, so this object is destroyed with the screen.
ChatShortcuts::ChatShortcuts(ChatScreen& screen, ChatProvider& chat)
    : QObject(&screen), _screen(screen), _chat(chat) {
    // eventFilter stops at the first equal entry, so if a key combination appeared twice only the
    // earlier action would run; listed keeps this order.
    _shortcuts = {
        {Qt::CTRL | Qt::Key_N, QStringLiteral("新建对话"),
         [this] {
             _chat.newChat();
             focusInput();
             return true;
         }},
        {Qt::CTRL | Qt::Key_L, QStringLiteral("聚焦输入框"),
         [this] {
             focusInput();
             return true;
         }},
        {QKeyCombination(Qt::Key_Escape), QStringLiteral("停止生成 / 取消编辑"),
         [this] {
             // A streaming reply is stopped first, whatever the editing state of the panel.
             if (_chat.isProcessing()) {
                 _chat.stopGeneration();
                 return true;
             }
             // An open quick-input list takes Esc first.
             if (!_screen.panel()->isEditing() || _screen.panel()->quickInputOverlay())
                 return false;
             _screen.panel()->cancelEdit();
             return true;
         }},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_C, QStringLiteral("复制最后一条回复"),
         [this] { return copyLastReply(); }},
        {Qt::CTRL | Qt::Key_Comma, QStringLiteral("打开设置"),
         [this] {
             _screen.openSettings();
             return true;
         }},
        {Qt::CTRL | Qt::Key_K, QStringLiteral("搜索会话"),
         [this] {
             _screen.focusSearch();
             return true;
         }},
        {Qt::CTRL | Qt::Key_Plus, QStringLiteral("放大对话文字"), [this] { return stepTextScale(1); }},
        {Qt::CTRL | Qt::Key_Minus, QStringLiteral("缩小对话文字"), [this] { return stepTextScale(-1); }},
        {Qt::CTRL | Qt::Key_0, QStringLiteral("恢复对话文字大小"), [this] { return stepTextScale(0); }},
        // The same keys as typed on other layouts: Ctrl and the "=" key, with or without Shift.
        {Qt::CTRL | Qt::Key_Equal, QString(), [this] { return stepTextScale(1); }},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Plus, QString(), [this] { return stepTextScale(1); }},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Equal, QString(), [this] { return stepTextScale(1); }},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Underscore, QString(), [this] { return stepTextScale(-1); }},
    };
    // On the application, the filter sees key presses for every window before their widgets do,
    // which is why reachesThePage has to check the receiver.
    qApp->installEventFilter(this);
}

ChatShortcuts::~ChatShortcuts() {
    // qApp is null once the application object is destroyed, and then there is nothing to remove
    // the filter from.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool ChatShortcuts::reachesThePage(QObject* receiver) const {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget || !_screen.isVisible())
        return false;
    // The page itself or any widget inside it, such as the input box.
    if (widget == &_screen || _screen.isAncestorOf(widget))
        return true;
    // Nothing has the focus (the input box is disabled while a reply streams): the keys go to the
    // window, and count when the chat page is the page on top.
    const Navigator* navigator = Navigator::of(&_screen);
    return widget == _screen.window() && QApplication::focusWidget() == nullptr &&
           (!navigator || navigator->top() == &_screen);
}

bool ChatShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Holding Ctrl and + steps the text size once per press, not once per repeat.
    if (key->isAutoRepeat())
        return false;
    // Without the keypad modifier, Ctrl with the keypad + gives Ctrl+Key_Plus and matches the same
    // entry as the main keyboard.
    const QKeyCombination pressed(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
    for (const Shortcut& shortcut : _shortcuts) {
        if (shortcut.keys != pressed)
            continue;
        if (!reachesThePage(watched))
            return false;
        // true consumes the event; false passes it on to the receiver.
        return shortcut.run();
    }
    return false;
}

QList<QPair<QString, QString>> ChatShortcuts::listed() const {
    QList<QPair<QString, QString>> entries;
    for (const Shortcut& shortcut : _shortcuts)
        if (!shortcut.description.isEmpty())
            entries.append(
                {QKeySequence(shortcut.keys).toString(QKeySequence::NativeText), shortcut.description});
    return entries;
}

bool ChatShortcuts::stepTextScale(int direction) {
    _screen.stepTextScale(direction);
    return true;
}

void ChatShortcuts::focusInput() {
    if (_screen.isDrawerOpen())
        _screen.closeDrawer();
    _screen.panel()->inputCard()->box()->setFocus(Qt::ShortcutFocusReason);
}

bool ChatShortcuts::copyLastReply() {
    const QList<ChatMessagePtr> messages = _chat.messages();
    // Walks from the newest message back. For example, with [user, assistant "A", user, assistant
    // ""], the empty reply is skipped and "A" is copied.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        const ChatMessage& m = **it;
        if (m.role == MessageRole::assistant && !m.content.isEmpty()) {
            QApplication::clipboard()->setText(m.content);
            Toast::show(&_screen, QStringLiteral("已复制到剪贴板"));
            return true;
        }
    }
    // Still returns true, so the key is consumed and the toast explains why nothing was copied.
    Toast::show(&_screen, QStringLiteral("还没有可复制的回复"));
    return true;
}

} // namespace quenda
