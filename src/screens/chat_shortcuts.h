#pragma once

// The keys of the chat page: Ctrl+N starts a new conversation, Ctrl+L puts the cursor in the
// input box, Esc stops a streaming reply, Ctrl+Shift+C copies the last reply and Ctrl+, opens the
// settings, Ctrl+K goes to the conversation search, Ctrl+ and Ctrl- scale the conversation text
// and Ctrl+0 sets it back. They act while the keys go to the chat page (also while the input box is disabled
// during a reply and nothing has the focus), never to a dialog or another page over it; Esc is
// taken only while a reply streams or a sent question is being edited (it cancels the edit).

#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QKeyEvent;

namespace quenda {

class ChatProvider;
class ChatScreen;

class ChatShortcuts : public QObject {
    Q_OBJECT
public:
    struct Shortcut {
        QKeyCombination keys;
        QString description;       // "" for a second key of the same action, not listed
        std::function<bool()> run; // false: not for now; the key goes on to its widget
    };

    ChatShortcuts(ChatScreen& screen, ChatProvider& chat);
    ~ChatShortcuts() override;

    const QList<Shortcut>& shortcuts() const { return _shortcuts; }
    // The shortcuts as the settings dialog lists them: (keys as shown, what they do).
    QList<QPair<QString, QString>> listed() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool reachesThePage(QObject* receiver) const;
    void focusInput();
    bool copyLastReply();
    bool stepTextScale(int direction);

    ChatScreen& _screen;
    ChatProvider& _chat;
    QList<Shortcut> _shortcuts;
};

} // namespace quenda
