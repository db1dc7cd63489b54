#pragma once

// The quick-input manager: the user's quick inputs with edit and delete buttons, and "添加". The
// list redraws from the settings store after every change. The edit dialog trims the name at both
// ends and the content only at its start, and saves nothing while either is empty.

#include "models/quick_input.h"
#include "widgets/dialogs/dialog_card.h"

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QScrollArea;

namespace quenda {

class IconButton;
class SettingsProvider;
class TextButton;

class QuickInputEditDialog : public DialogCard {
    Q_OBJECT
public:
    // `editing` none: a new quick input.
    QuickInputEditDialog(SettingsProvider& settings, std::optional<QuickInput> editing,
                         QWidget* parent = nullptr);

    QLineEdit* nameField() const { return _name; }
    QPlainTextEdit* contentField() const { return _content; }
    TextButton* saveButton() const { return _save; }
    // Returns whether the quick input was stored (and the dialog closed).
    bool save();

private:
    SettingsProvider& _settings;
    std::optional<QuickInput> _editing;
    QLineEdit* _name;
    QPlainTextEdit* _content;
    TextButton* _save;
};

class QuickInputManagerDialog : public DialogCard {
    Q_OBJECT
public:
    explicit QuickInputManagerDialog(SettingsProvider& settings, QWidget* parent = nullptr);

    static QuickInputManagerDialog* open(QWidget* context, SettingsProvider& settings);

    struct RowWidgets {
        QString id;
        QWidget* row;
        IconButton* edit;
        IconButton* remove;
    };
    const QList<RowWidgets>& rows() const { return _rows; }
    TextButton* addButton() const { return _add; }
    bool showsEmptyText() const;

    QuickInputEditDialog* openEditor(std::optional<QuickInput> editing);
    void confirmDelete(const QuickInput& input);

private:
    void rebuild();

    SettingsProvider& _settings;
    QScrollArea* _scroll;
    QWidget* _empty;
    QList<RowWidgets> _rows;
    TextButton* _add;
};

} // namespace quenda
