// Start-up: the toolkit, the settings store and the chat controller, then the main window with
// the chat screen as its home page.

#include "app/app_controllers.h"
#include "app/my_app.h"
#include "screens/chat_screen.h"
#include "widgets/shared/toast.h"
#include "widgets/style/app_fonts.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <exception>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenda"));
    quenda::AppFonts::ensureLoaded();

    quenda::AppControllers controllers;
    try {
        controllers = quenda::AppControllers::create();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Quenda"),
                              QStringLiteral("无法启动 Quenda：%1").arg(QString::fromUtf8(e.what())));
        return 1;
    }

    quenda::MyApp window(controllers.settings.get());
    window.prepareWindow();
    window.setHome(new quenda::ChatScreen(*controllers.settings, *controllers.chat));
    QObject::connect(controllers.chat.get(), &quenda::ChatProvider::saveFailed, &window,
                     [&window](const QString& message) { quenda::Toast::show(&window, message); });
    window.show();
    window.raise();
    window.activateWindow();
    return app.exec();
}
