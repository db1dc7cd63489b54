// Start-up: the toolkit, the settings store and the chat controller, then the main window with
// the chat screen as its home page.

#include "app/app_controllers.h"
#include "app/app_locale.h"
#include "app/app_notices.h"
#include "app/my_app.h"
#include "markdown/warm_up.h"
#include "platform/termination_signals.h"
#include "screens/chat_screen.h"
#include "updater/update_manager.h"
#include "updater/update_service.h"
#include "utils/app_directories.h"
#include "widgets/navigation/navigator.h"
#include "widgets/style/app_fonts.h"
#include "widgets/update/update_dialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <exception>

namespace {

// With QUENDA_STARTUP_PROBE set, reports the first painted frame of the home page and quits
// (for the start-up benchmark).
class FirstFrameProbe : public QObject {
public:
    explicit FirstFrameProbe(QWidget* page) : QObject(page) { page->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !_reported) {
            _reported = true;
            QTimer::singleShot(0, [] {
                fprintf(stderr, "[Startup] first frame\n");
                fflush(stderr);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool _reported = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenda"));
    QApplication::setApplicationVersion(QStringLiteral(QUENDA_VERSION));
    quenda::installAppLocale();
    quenda::quitOnTerminationSignals();
    quenda::AppFonts::ensureLoaded();

    quenda::AppControllers controllers;
    try {
        controllers = quenda::AppControllers::create();
    } catch (const std::exception& e) {
        // No key or no application folder: say why instead of failing silently.
        fprintf(stderr, "[Startup] %s\n", e.what());
        fflush(stderr);
        QMessageBox::critical(nullptr, QStringLiteral("Quenda"),
                              QStringLiteral("无法启动 Quenda：%1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
    if (quenda::terminationRequested())
        return 0; // asked to end while starting: nothing was opened yet

    quenda::MyApp window(controllers.settings.get());
    window.prepareWindow();
    auto* home = new quenda::ChatScreen(*controllers.settings, *controllers.chat);
    home->setWebSearchManager(controllers.webSearch.get());
    home->setSkillProvider(controllers.skills.get());
    home->setConversationSearch(controllers.search.get());
    window.setHome(home);
    if (qEnvironmentVariableIsSet("QUENDA_STARTUP_PROBE"))
        new FirstFrameProbe(home);
    quenda::showSaveFailuresAsToasts(*controllers.chat, &window);
    quenda::showSettingsNotSavedNotices(*controllers.settings, &window);
    // What a reply's first formula needs loads once the window has drawn its first frame.
    quenda::markdown::warmUpAfterFirstFrame(home);
    window.show();
    window.raise();
    window.activateWindow();

    // The automatic update check (only once an update service is configured).
    quenda::UpdateService::instance().setConfig(
        quenda::UpdateConfig::load(quenda::AppDirectories::getAppSupportDirectory()));
    quenda::SettingsProvider* settings = controllers.settings.get();
    quenda::UpdateManager::instance().init(settings, [&window, settings](const quenda::UpdateInfo& info) {
        quenda::Navigator* navigator = window.navigator();
        if (window.isVisible() && navigator && navigator->top())
            quenda::showUpdateDialog(navigator->top(), info, *settings);
    });

    // The MCP servers start once the window is on screen.
    QTimer::singleShot(0, controllers.mcp.get(), [mcp = controllers.mcp.get()] { mcp->connectAll(); });
    return app.exec();
}
