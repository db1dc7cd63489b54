#pragma once

// The web search dialog: whether search is on, which service is active, its API key (or the
// SearXNG base URL) and how many results to ask for; it can test the edited configuration before
// saving it.

#include "web_search/web_search_config.h"
#include "widgets/dialogs/dialog_card.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace quenda {

class IconButton;
class ProviderChip;
class TextButton;
class ToggleSwitch;
class WebSearchManager;

class WebSearchManagerDialog : public DialogCard {
    Q_OBJECT
public:
    explicit WebSearchManagerDialog(WebSearchManager& manager, QWidget* parent = nullptr);

    // --- state (read by tests)
    const WebSearchConfig& draftConfig() const { return _draftConfig; }
    ToggleSwitch* enabledSwitch() const { return _enabled; }
    QList<ProviderChip*> providerChips() const { return _chips; }
    QLineEdit* apiKeyField() const { return _apiKeyController; }
    QLineEdit* baseUrlField() const { return _baseUrlController; }
    QLineEdit* resultLimitField() const { return _resultLimitController; }
    IconButton* showKeyButton() const { return _showKey; }
    TextButton* testButton() const { return _test; }
    TextButton* saveButton() const { return _save; }
    bool isKeyShown() const { return _keyShown; }

    void chooseProvider(WebSearchProvider provider);
    void test();
    void saveAndClose();

private:
    void followManager();
    void refresh();
    void fillFields();

    QPointer<WebSearchManager> _manager;
    WebSearchConfig _draftConfig;
    WebSearchConfig _lastSeen; // the manager's configuration when the draft was last taken
    bool _keyShown = false;
    QStackedWidget* _stack = nullptr;
    ToggleSwitch* _enabled = nullptr;
    QList<ProviderChip*> _chips;
    QWidget* _keyRow = nullptr;
    QWidget* _urlRow = nullptr;
    QLineEdit* _apiKeyController = nullptr;
    QLineEdit* _baseUrlController = nullptr;
    QLineEdit* _resultLimitController = nullptr;
    IconButton* _showKey = nullptr;
    TextButton* _test = nullptr;
    TextButton* _save = nullptr;
};

// Opens the dialog over the page that holds `context`.
WebSearchManagerDialog* showWebSearchManagerDialog(QWidget* context, WebSearchManager& manager);

} // namespace quenda
