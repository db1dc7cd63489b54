/*
 * Attaches an event filter, owned by the control, that turns an unmodified Space, Return or Enter
 * press into a call of the activate callback and reports each focus gain or loss to the second
 * callback. enableKeyboardActivation first makes the control reachable by Tab when it took no
 * focus at all, then installs the filter.
 */
#include "widgets/shared/key_activation.h"

#include <QEvent>
#include <QKeyEvent>

namespace quenda {

namespace {

class KeyActivation : public QObject {
public:
    KeyActivation(QWidget* control, std::function<void()> activate, std::function<void(bool)> focusChanged)
        : QObject(control), _control(control), _activate(std::move(activate)),
          _focusChanged(std::move(focusChanged)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != _control)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool activates =
                key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Any modifier other than the keypad one lets the key through to normal handling, so
            // Shift+Enter or Ctrl+Space do not activate; keypad Enter carries KeypadModifier and
            // still does.
            if (!activates || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
                return false;
            // The key is consumed below even when it is an auto-repeat or the control is disabled,
            // so holding Space activates once and the press never falls through to a parent.
            if (!key->isAutoRepeat() && _control->isEnabled() && _activate)
                _activate();
            return true;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // Focus events are only observed (false is returned), so the widget still handles them
            // itself.
            if (_focusChanged)
                _focusChanged(event->type() == QEvent::FocusIn);
            return false;
        default:
            return false;
        }
    }

private:
    QWidget* _control;
    std::function<void()> _activate;
    std::function<void(bool)> _focusChanged;
};

} // namespace

void enableKeyboardActivation(QWidget* control, std::function<void()> activate,
                              std::function<void(bool focused)> focusChanged) {
    // Only a control with no focus at all is changed; TabFocus lets Tab reach it while a click
    // leaves the focus where it was. Any other policy is kept.
    if (control->focusPolicy() == Qt::NoFocus)
        control->setFocusPolicy(Qt::TabFocus);
    control->installEventFilter(new KeyActivation(control, std::move(activate), std::move(focusChanged)));
}

} // namespace quenda
