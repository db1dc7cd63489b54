#include "app/my_app.h"

#include "app/scale_page_transitions_builder.h"
#include "app/theme_fade.h"
#include "app/window_edge_resizer.h"
#include "app/windows_title_bar.h"
#include "controllers/settings_provider.h"
#include "widgets/navigation/navigator.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_palette.h"
#include "widgets/theme/app_theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>
#include <QVBoxLayout>

namespace quenda {

MyApp::MyApp(SettingsProvider* settings, QWidget* parent) : QWidget(parent), _settings(settings) {
    AppFonts::ensureLoaded();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _titleBar = new WindowsTitleBar(this, this);
    _navigator = new Navigator(this);
    _navigator->setTransitionBuilder(&ScalePageTransitionsBuilder::buildTransitions);
    layout->addWidget(_titleBar);
    layout->addWidget(_navigator, 1);
    _resizer = new WindowEdgeResizer(this);

    applyTheme(false);
    if (_settings)
        connect(_settings, &SettingsProvider::changed, this, [this] { applyTheme(true); });
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, [this] {
        if (_settings && _settings->themeMode() == ThemeMode::system)
            applyTheme(true);
    });
#endif
}

void MyApp::prepareWindow() {
    setWindowTitle(QStringLiteral("Quenda"));
    setWindowIcon(QIcon(QStringLiteral(":/assets/app_icon.png")));
    setWindowFlag(Qt::FramelessWindowHint, true);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setMinimumSize(480, 600);
    resize(1000, 700);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void MyApp::setHome(QWidget* home) {
    _navigator->setHome(home);
}

bool MyApp::isDarkMode(ThemeMode mode) {
    if (mode == ThemeMode::dark)
        return true;
    if (mode == ThemeMode::light)
        return false;
    return platformPrefersDark();
}

namespace {

// The platform palette's answer, read once and again after each change of the desktop's theme
// (reading it swaps the application palette twice, which repolishes every widget).
int gPlatformPaletteDark = -1;

} // namespace

bool MyApp::platformPrefersDark() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Dark:
        return true;
    case Qt::ColorScheme::Light:
        return false;
    default:
        break;
    }
#endif
    // The application palette is ours (the theme's); setting an empty one makes Qt resolve it
    // against the platform theme's palette, which is read and then replaced by ours again.
    if (gPlatformPaletteDark < 0) {
        const QPalette ours = QGuiApplication::palette();
        QGuiApplication::setPalette(QPalette());
        const QPalette platform = QGuiApplication::palette();
        QGuiApplication::setPalette(ours);
        gPlatformPaletteDark = platform.color(QPalette::Window).lightness() < 128 ? 1 : 0;
    }
    return gPlatformPaletteDark == 1;
}

void MyApp::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The desktop's theme changed (perhaps between light and dark): read the platform again.
    if (event->type() == QEvent::ThemeChange)
        gPlatformPaletteDark = -1;
    if (event->type() == QEvent::ThemeChange && _settings && _settings->themeMode() == ThemeMode::system)
        QMetaObject::invokeMethod(
            this, [this] { applyTheme(true); }, Qt::QueuedConnection);
}

void MyApp::applyTheme(bool animate) {
    const bool dark = _settings ? isDarkMode(_settings->themeMode()) : currentTheme().dark;
    if (dark == currentTheme().dark) {
        applyAppPalette(currentTheme());
        return;
    }
    if (animate && isVisible()) {
        _fading = true;
        auto* fade = new ThemeFade(this, grab(), kThemeFadeMs);
        connect(fade, &QObject::destroyed, this, [this] { _fading = false; });
    }
    ThemeController::instance().setDark(dark);
    applyAppPalette(currentTheme());
    // Every view paints from the current theme: repaint them all.
    for (QWidget* w : findChildren<QWidget*>())
        w->update();
    update();
}

void MyApp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), currentTheme().pageBackground);
}

} // namespace quenda
