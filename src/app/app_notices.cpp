/*
 * Connects the window to two kinds of notice: failed conversation saves, and settings that this
 * run cannot save.
 */
#include "app/app_notices.h"

#include "controllers/chat_provider.h"
#include "controllers/settings_provider.h"
#include "widgets/shared/toast.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace quenda {

void showSaveFailuresAsToasts(ChatProvider& chat, QWidget* window) {
    // The window is the context object, so the connection ends when the window is destroyed.
    QObject::connect(&chat, &ChatProvider::saveFailed, window,
                     [window](const QString& message) { Toast::show(window, message); });
}

} // namespace quenda

namespace quenda {

void showSettingsNotSavedNotices(SettingsProvider& settings, QWidget* window) {
    // When settings can be saved, no notice is set up at all.
    if (settings.savesChanges())
        return;
    const QString notice = QString::fromUtf8(kSettingsNotSavedNotice);
    // The 800 ms delay lets the window show before the first notice appears.
    QTimer::singleShot(800, window, [window, notice] { Toast::show(window, notice); });
    QObject::connect(&settings, &SettingsProvider::changed, window,
                     [window, notice] { Toast::show(window, notice); });
}

} // namespace quenda
