#pragma once

// The settings dialog: the theme (light, dark, following the system), the keyboard shortcuts and
// the application update check of the "关于" section.

#include "models/theme_mode.h"
#include "widgets/dialogs/dialog_card.h"
#include "widgets/shared/pressable.h"

class QLabel;
class QScrollArea;

namespace quenda {

class SettingsProvider;
class ShortcutList;
class TextButton;

class ThemeCard : public Pressable {
    Q_OBJECT
public:
    ThemeCard(ThemeMode mode, char16_t icon, const QString& label, QWidget* parent = nullptr);
    ThemeMode mode() const { return _mode; }
    QString label() const { return _label; }
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ThemeMode _mode;
    char16_t _icon;
    QString _label;
    bool _selected = false;
};

class SettingsDialog : public DialogCard {
    Q_OBJECT
public:
    enum class CheckState { idle, checking, upToDate, error };
    static constexpr int kUpToDateMs = 2000;
    static constexpr int kErrorMs = 3000;

    SettingsDialog(SettingsProvider& settings, QWidget* parent = nullptr);

    // Opens the dialog over the page that holds `context`.
    static SettingsDialog* open(QWidget* context, SettingsProvider& settings);

    CheckState checkState() const { return _checkState; }
    TextButton* checkButton() const { return _check; }
    QList<ThemeCard*> themeCards() const { return _cards; }
    QString versionText() const;
    // The "快捷键" section: (keys, what they do); hidden while empty.
    void setShortcuts(const QList<QPair<QString, QString>>& entries);
    ShortcutList* shortcutList() const { return _shortcuts; }
    // The sections scroll in this area when the dialog is shorter than they are.
    QScrollArea* sectionsArea() const { return _scroll; }

    void checkForUpdates();

private:
    void setCheckState(CheckState state);
    void syncThemeCards();

    SettingsProvider& _settings;
    QScrollArea* _scroll;
    QWidget* _content;
    QList<ThemeCard*> _cards;
    QLabel* _version;
    QWidget* _shortcutSection;
    ShortcutList* _shortcuts;
    TextButton* _check;
    CheckState _checkState = CheckState::idle;
    int _stateGeneration = 0; // a timer that returns to idle checks it still owns the state
};

} // namespace quenda
