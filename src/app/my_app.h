#pragma once

// The root of the user interface: the frameless main window with the application's own title bar
// above the navigator, the light and dark themes following the settings' theme mode (cross-faded
// over 200 ms), and the edges that resize the window.

#include "models/theme_mode.h"

#include <QPointer>
#include <QWidget>

namespace quenda {

class Navigator;
class SettingsProvider;
class WindowsTitleBar;
class WindowEdgeResizer;

class MyApp : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThemeFadeMs = 200;

    // `settings` may be null (the light theme then stays).
    explicit MyApp(SettingsProvider* settings, QWidget* parent = nullptr);

    // Applies the main window options: 1000 x 700, centred, minimum 480 x 600, title "Quenda",
    // transparent background, no system title bar.
    void prepareWindow();
    void setHome(QWidget* home);

    Navigator* navigator() const { return _navigator; }
    WindowsTitleBar* titleBar() const { return _titleBar; }
    WindowEdgeResizer* edgeResizer() const { return _resizer; }
    bool isThemeFading() const { return _fading; }

    // Dark or light for a theme mode; "system" follows the platform's colour scheme.
    static bool isDarkMode(ThemeMode mode);
    // Whether the platform asks for dark colours: its colour scheme where Qt reports one, else
    // the platform theme's own palette (not the one this application has put in its place).
    static bool platformPrefersDark();

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTheme(bool animate);

    QPointer<SettingsProvider> _settings;
    WindowsTitleBar* _titleBar = nullptr;
    Navigator* _navigator = nullptr;
    WindowEdgeResizer* _resizer = nullptr;
    bool _fading = false;
};

} // namespace quenda
