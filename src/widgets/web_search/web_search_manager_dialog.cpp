/*
 * Edits a draft copy of the web search configuration and passes that draft to the manager to test
 * or to save. Each field edit writes into `_draftConfig` at once. `fillFields()` copies the
 * draft's values into the text fields, and `refresh()` maps the draft and the manager's busy flags
 * onto the switch, the chips, the rows and the buttons. When the manager signals `changed`,
 * `followManager()` replaces the draft only if the manager's configuration differs from
 * `_lastSeen`. Test and save both run through `runThenReport`, which holds weak pointers so that
 * it stops if the dialog or the manager is gone.
 */
#include "widgets/web_search/web_search_manager_dialog.h"

#include "web_search/web_search_manager.h"
#include "widgets/dialogs/form_style.h"
#include "widgets/shared/icon_button.h"
#include "widgets/shared/morphing_dots_loading.h"
#include "widgets/shared/overlay_scroll_bar.h"
#include "widgets/shared/text_button.h"
#include "widgets/shared/toast.h"
#include "widgets/shared/toggle_switch.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"
#include "widgets/web_search/provider_chip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace quenda {

namespace {

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    styleSectionLabel(label);
    return label;
}

QLineEdit* textField(const QString& hint, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(hint);
    styleTextField(field);
    field->setMinimumHeight(40);
    return field;
}

// Runs an operation of the manager whose outcome the dialog shows afterwards, if still open.
QCoro::Task<> runThenReport(QPointer<WebSearchManagerDialog> dialog, QPointer<WebSearchManager> manager,
                            WebSearchConfig config, bool isSave) {
    // The config is taken by value, so the coroutine keeps its own copy across the await, whatever
    // the dialog does to its draft meanwhile.
    if (!manager)
        co_return;
    if (isSave)
        co_await manager->save(config);
    else
        co_await manager->testConnection(config);
    // The await can outlast the dialog or the manager. Both `QPointer`s are checked again before
    // either is touched.
    if (!dialog || !manager)
        co_return;
    // The toast goes to the window of the page under the dialog when there is one, and otherwise
    // to the dialog's own window.
    QWidget* context = dialog->parentWidget() ? dialog->parentWidget() : dialog.data();
    if (const std::optional<QString> status = manager->statusMessage())
        Toast::show(context->window(), *status);
    // Only a save closes the dialog. After a test, the edited fields stay open for another try.
    if (isSave)
        dialog->close();
}

} // namespace

WebSearchManagerDialog::WebSearchManagerDialog(WebSearchManager& manager, QWidget* parent)
    : DialogCard(QStringLiteral("网络搜索"), true, parent), _manager(&manager),
      _draftConfig(manager.config()), _lastSeen(manager.config()) {
    setObjectName(QStringLiteral("webSearchManagerDialog"));
    setRadius(16);
    setFixedSize(560, 480);

    // The loading page is added first and the form second. `refresh()` selects them by index 0 and
    // 1, so this order must stay.
    _stack = new QStackedWidget(this);
    auto* loading = new QWidget(_stack);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new MorphingDotsLoading(loading), 0, Qt::AlignCenter);
    _stack->addWidget(loading);

    auto* scroll = new QScrollArea(_stack);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applyOverlayScrollBars(scroll);
    auto* content = new QWidget(scroll);
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(10);

    // 1. On or off.
    auto* enabledRow = new QHBoxLayout;
    auto* globe = new QLabel(content);
    globe->setFont(AppFonts::icon(20));
    globe->setText(QString(QChar(icons::travelExplore)));
    auto* enabledLabel = new QLabel(QStringLiteral("启用网络搜索"), content);
    enabledLabel->setFont(AppFonts::text(15, QFont::Medium));
    _enabled = new ToggleSwitch(1.0, content);
    enabledRow->addWidget(globe);
    enabledRow->addSpacing(6);
    enabledRow->addWidget(enabledLabel, 1);
    enabledRow->addWidget(_enabled);
    column->addLayout(enabledRow);
    column->addSpacing(6);

    // 2. The services.
    column->addWidget(caption(QStringLiteral("搜索引擎"), content));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(10);
    // The chips are created in `kWebSearchProviders` order. `refresh()` pairs chip i with
    // `kWebSearchProviders[i]`, so `_chips` must stay in step with that list.
    for (WebSearchProvider provider : kWebSearchProviders) {
        auto* chip = new ProviderChip(webSearchProviderLabel(provider), content);
        connect(chip, &ProviderChip::clicked, this, [this, provider] { chooseProvider(provider); });
        _chips.append(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    column->addSpacing(6);

    // 3. The key, or for SearXNG the base URL.
    _keyRow = new QWidget(content);
    auto* keyColumn = new QVBoxLayout(_keyRow);
    keyColumn->setContentsMargins(0, 0, 0, 0);
    keyColumn->setSpacing(6);
    keyColumn->addWidget(caption(QStringLiteral("API Key"), _keyRow));
    auto* keyLine = new QHBoxLayout;
    _apiKeyController = textField(QStringLiteral("输入 API Key"), _keyRow);
    _apiKeyController->setEchoMode(QLineEdit::Password);
    _apiKeyController->setStyleSheet(_apiKeyController->styleSheet() +
                                     QStringLiteral(" QLineEdit { lineedit-password-character: 8226; }"));
    _showKey = new IconButton(icons::visibility, 20, _keyRow);
    _showKey->setToolTip(QStringLiteral("显示"));
    connect(_showKey, &IconButton::clicked, this, [this] {
        _keyShown = !_keyShown;
        refresh();
    });
    keyLine->addWidget(_apiKeyController, 1);
    keyLine->addWidget(_showKey);
    keyColumn->addLayout(keyLine);
    column->addWidget(_keyRow);

    _urlRow = new QWidget(content);
    auto* urlColumn = new QVBoxLayout(_urlRow);
    urlColumn->setContentsMargins(0, 0, 0, 0);
    urlColumn->setSpacing(6);
    urlColumn->addWidget(caption(QStringLiteral("Base URL"), _urlRow));
    _baseUrlController = textField(QStringLiteral("https://searx.example.org"), _urlRow);
    urlColumn->addWidget(_baseUrlController);
    column->addWidget(_urlRow);

    // 4. How many results.
    column->addWidget(caption(QStringLiteral("搜索结果数量"), content));
    _resultLimitController = textField(QStringLiteral("1–10"), content);
    // The validator admits digits only, and the empty string too. The 1 to 10 range is applied
    // later, by the clamp in the edit handler.
    _resultLimitController->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*")), _resultLimitController));
    _resultLimitController->setMaximumWidth(160);
    column->addWidget(_resultLimitController);
    column->addStretch(1);

    scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turns it on: the card's surface shows through
    _stack->addWidget(scroll);
    body()->addWidget(_stack, 1);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, AppTheme::alpha(currentTheme().scheme.outlineVariant, 0.6));
    divider->setPalette(dividerPalette);
    body()->addWidget(divider);

    _test = new TextButton(QStringLiteral("测试连接"), TextButton::Style::outlined, this);
    connect(_test, &TextButton::clicked, this, &WebSearchManagerDialog::test);
    actions()->addWidget(_test);
    _save = new TextButton(QStringLiteral("保存配置"), TextButton::Style::filled, this);
    connect(_save, &TextButton::clicked, this, &WebSearchManagerDialog::saveAndClose);
    actions()->addWidget(_save);

    // Every edit goes into the draft at once.
    connect(_enabled, &ToggleSwitch::toggled, this, [this](bool on) {
        _draftConfig = _draftConfig.copyWith(on);
        refresh();
    });
    // `textEdited` fires only for user typing, not for `setText`. That is why `fillFields` and
    // `chooseProvider` can write the fields without feeding back into the draft.
    connect(_apiKeyController, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The key goes into the active provider's entry only. Every other provider keeps its own
        // stored key and URL.
        _draftConfig = _draftConfig.updateProviderConfig(_draftConfig.activeProvider,
                                                         _draftConfig.activeProviderConfig().copyWith(text));
    });
    connect(_baseUrlController, &QLineEdit::textEdited, this, [this](const QString& text) {
        _draftConfig = _draftConfig.updateProviderConfig(
            _draftConfig.activeProvider, _draftConfig.activeProviderConfig().copyWith(std::nullopt, text));
    });
    connect(_resultLimitController, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool ok = false;
        // Typing "25" stores 10 and "0" stores 1. Empty text fails to parse and leaves the draft's
        // limit unchanged.
        const qlonglong value = text.toLongLong(&ok);
        if (ok)
            _draftConfig = _draftConfig.copyWith(std::nullopt, std::nullopt, std::nullopt,
                                                 static_cast<int>(std::clamp<qlonglong>(value, 1, 10)));
    });
    connect(&manager, &WebSearchManager::changed, this, &WebSearchManagerDialog::followManager);

    // The fields are filled before the first `refresh()`, so the widgets show the draft from the
    // start.
    fillFields();
    refresh();
}

void WebSearchManagerDialog::followManager() {
    // `_manager` is a `QPointer` and may already be null here.
    if (!_manager)
        return;
    // A load or a save changes the configuration in force: the dialog shows it again. A test
    // leaves it as it was, and the edits being tested stay in the fields.
    if (!(_manager->config() == _lastSeen)) {
        _lastSeen = _manager->config();
        _draftConfig = _lastSeen;
        fillFields();
    }
    refresh();
}

void WebSearchManagerDialog::fillFields() {
    const ProviderConfig& entry = _draftConfig.activeProviderConfig();
    // A field that already shows the right value is not written. This keeps its cursor and undo
    // history intact.
    if (_apiKeyController->text() != entry.apiKey)
        _apiKeyController->setText(entry.apiKey);
    if (_baseUrlController->text() != entry.baseUrl)
        _baseUrlController->setText(entry.baseUrl);
    const QString limit = QString::number(_draftConfig.resultLimit);
    bool ok = false;
    // Text that does not parse, such as an empty field, is replaced by the draft's limit, for
    // example "5".
    const qlonglong typed = _resultLimitController->text().toLongLong(&ok);
    // A typed count that the draft holds clamped (25 shown, 10 kept) is left as typed.
    if (!ok || std::clamp<qlonglong>(typed, 1, 10) != _draftConfig.resultLimit)
        _resultLimitController->setText(limit);
}

void WebSearchManagerDialog::refresh() {
    const bool loading = _manager && _manager->isLoading();
    // While the manager loads, only the loading animation shows, and the form is hidden.
    _stack->setCurrentIndex(loading ? 0 : 1);
    _enabled->setChecked(_draftConfig.enabled);
    for (int i = 0; i < _chips.size(); ++i)
        _chips[i]->setSelected(kWebSearchProviders[static_cast<size_t>(i)] == _draftConfig.activeProvider);
    const bool searxng = _draftConfig.activeProvider == WebSearchProvider::searxng;
    _keyRow->setVisible(!searxng);
    _urlRow->setVisible(searxng);
    // The echo mode is reapplied from `_keyShown` on every refresh, which restores password mode
    // after a hide.
    _apiKeyController->setEchoMode(_keyShown ? QLineEdit::Normal : QLineEdit::Password);
    _showKey->setIcon(_keyShown ? icons::visibilityOff : icons::visibility);
    _showKey->setToolTip(_keyShown ? QStringLiteral("隐藏") : QStringLiteral("显示"));
    const bool testing = _manager && _manager->isTesting();
    const bool saving = _manager && _manager->isSaving();
    _test->setText(testing ? QStringLiteral("测试中...") : QStringLiteral("测试连接"));
    // The buttons are disabled while the manager is busy. `test()` and `saveAndClose()` also check
    // the same flags, because they can be called directly.
    _test->setEnabled(!testing);
    _save->setText(saving ? QStringLiteral("保存中...") : QStringLiteral("保存配置"));
    _save->setEnabled(!saving);
}

void WebSearchManagerDialog::chooseProvider(WebSearchProvider provider) {
    // `copyWith`'s second argument switches the active provider. After that,
    // `activeProviderConfig()` yields the chosen provider's stored entry.
    _draftConfig = _draftConfig.copyWith(std::nullopt, provider);
    const ProviderConfig& entry = _draftConfig.activeProviderConfig();
    // Writing both fields with `setText` shows the chosen provider's stored key and URL without
    // editing the draft. The shown or hidden state of the key is kept as it was.
    _apiKeyController->setText(entry.apiKey);
    _baseUrlController->setText(entry.baseUrl);
    refresh();
}

void WebSearchManagerDialog::test() {
    if (!_manager || _manager->isTesting())
        return;
    // The draft is tested as it stands, unsaved edits included. The outcome appears only as a
    // toast.
    runThenReport(this, _manager, _draftConfig, false);
}

void WebSearchManagerDialog::saveAndClose() {
    if (!_manager || _manager->isSaving())
        return;
    // Fields are checked only when search is enabled, so a disabled configuration saves with an
    // empty key or URL. A value made only of whitespace counts as empty.
    if (_draftConfig.enabled) {
        const ProviderConfig& entry = _draftConfig.activeProviderConfig();
        // SearXNG needs a base URL, and every other provider needs an API key.
        if (_draftConfig.activeProvider == WebSearchProvider::searxng) {
            if (entry.baseUrl.trimmed().isEmpty()) {
                Toast::show(window(), QStringLiteral("请先配置 Base URL"));
                return;
            }
        } else if (entry.apiKey.trimmed().isEmpty()) {
            Toast::show(window(), QStringLiteral("请先配置 API Key"));
            return;
        }
    }
    runThenReport(this, _manager, _draftConfig, true);
}

WebSearchManagerDialog* showWebSearchManagerDialog(QWidget* context, WebSearchManager& manager) {
    // The dialog is created without a parent and handed to `DialogCard::present` together with
    // `context`.
    auto* dialog = new WebSearchManagerDialog(manager);
    DialogCard::present(context, dialog);
    return dialog;
}

} // namespace quenda
