#include "app/app_notices.h"

#include "controllers/chat_provider.h"
#include "widgets/shared/toast.h"

#include <QPointer>
#include <QWidget>

namespace quenda {

void showSaveFailuresAsToasts(ChatProvider& chat, QWidget* window) {
    QObject::connect(&chat, &ChatProvider::saveFailed, window,
                     [window](const QString& message) { Toast::show(window, message); });
}

} // namespace quenda
