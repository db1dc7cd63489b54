/*
 * Builds the form that creates or edits one model config and writes the result through
 * SettingsProvider. The constructor builds the header and a scrolling form, fills the fields from
 * an existing config, and only then connects signals. The context-size field follows the model id
 * through inferMaxContextTokens until the user types in it. _contextEditedByUser records that, and
 * _settingContext marks writes made by the code itself. _save checks the required fields, builds a
 * ModelConfig, then updates or adds it and closes the editor. showModelEditor picks dialog or
 * bottom sheet from the window width and sizes the dialog from sizeHint.
 */
#include "widgets/models/model_editor_sheet.h"

#include "constants/model_context_limits.h"
#include "controllers/settings_provider.h"
#include "utils/unique_id.h"
#include "widgets/models/editor_parts.h"
#include "widgets/navigation/navigator.h"
#include "widgets/shared/app_button.h"
#include "widgets/shared/bottom_sheet.h"
#include "widgets/shared/context_menu.h"
#include "widgets/shared/icon_button.h"
#include "widgets/shared/model_icon.h"
#include "widgets/shared/overlay_scroll_bar.h"
#include "widgets/shared/toast.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace quenda {

namespace {

constexpr int kDialogMinWidth = 600; // narrower windows get the bottom sheet
// At this window width and above, a dialog puts name and model id side by side; the bottom sheet
// always uses one column.
constexpr int kTwoColumnMinWidth = 720;
// Upper bounds used by showModelEditor; the navigator size minus 48 can shrink the dialog further.
constexpr int kDialogMaxWidth = 760;
constexpr int kDialogMaxHeight = 860;

// Base URLs returned by defaultBaseUrl, which also serves as the base-URL placeholder and as each
// provider option's logo text.
const QString kOpenAiUrl = QStringLiteral("https://api.openai.com/v1");
const QString kAnthropicUrl = QStringLiteral("https://api.anthropic.com/v1");
const QString kGeminiUrl = QStringLiteral("https://generativelanguage.googleapis.com/v1beta");

// The add or edit glyph on a rounded tile.
class GlyphTile : public QWidget {
public:
    GlyphTile(char16_t glyph, QWidget* parent) : QWidget(parent), _glyph(glyph) { setFixedSize(44, 44); }

protected:
    void paintEvent(QPaintEvent*) override {
        const MaterialScheme& s = currentTheme().scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Corner radius 14 on the fixed 44 x 44 tile.
        path.addRoundedRect(QRectF(rect()), 14, 14);
        p.fillPath(path, s.primaryContainer);
        drawIcon(p, rect(), _glyph, s.onPrimaryContainer, 22);
    }

private:
    char16_t _glyph;
};

// Lays its children out left to right and wraps them onto further rows.
class WrapRow : public QWidget {
public:
    // The height-for-width policy lets the parent layout ask heightForWidth, so wrapped rows get
    // the height they need at the current width.
    explicit WrapRow(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Children are placed by place() and not by a layout, so add() reparents the child, records
    // its order and asks for a new geometry.
    void add(QWidget* child) {
        child->setParent(this);
        _children.append(child);
        child->show();
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // Until the widget has a width, the hint is measured at 400.
    QSize sizeHint() const override {
        return {width() > 0 ? width() : 400, heightForWidth(width() > 0 ? width() : 400)};
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // One pass both measures (apply false) and places (apply true), so the reported height always
    // matches the placement. A child wraps only when it is not first in its row and would
    // overflow. Example: width 300 and three 120-wide hints go to x 0 and 128; the third would end
    // at 376, so it moves to x 0, y rowHeight + 8. A first child wider than the row stays put.
    int place(int width, bool apply) const {
        constexpr int gap = 8;
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QWidget* child : _children) {
            const QSize hint = child->sizeHint();
            if (x > 0 && x + hint.width() > width) {
                x = 0;
                y += rowHeight + gap;
                rowHeight = 0;
            }
            if (apply)
                child->setGeometry(x, y, hint.width(), hint.height());
            x += hint.width() + gap;
            rowHeight = std::max(rowHeight, hint.height());
        }
        // The height is the bottom of the last row with no trailing gap; with no children it is 0.
        return y + rowHeight;
    }
    QList<QWidget*> _children;
};

QLabel* makeLabel(const QString& text, int size, int weight, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(AppFonts::text(size, weight));
    // The colour is written into the label's style sheet when the label is made.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    return label;
}

} // namespace

// A function-local static, built once on the first call and returned by reference.
const QList<ModelEditorSheet::Preset>& ModelEditorSheet::presets() {
    static const QList<Preset> list = {
        {QStringLiteral("OpenAI"), kOpenAiUrl, QStringLiteral("gpt-4o"), ApiProvider::openai},
        {QStringLiteral("Claude"), kAnthropicUrl, QStringLiteral("claude-sonnet-4-20250514"),
         ApiProvider::anthropic},
        {QStringLiteral("DeepSeek"), QStringLiteral("https://api.deepseek.com/v1"),
         QStringLiteral("deepseek-chat"), ApiProvider::proxy},
        {QStringLiteral("Grok"), QStringLiteral("https://api.x.ai/v1"), QStringLiteral("grok-3"),
         ApiProvider::proxy},
        {QStringLiteral("OpenRouter"), QStringLiteral("https://openrouter.ai/api/v1"),
         QStringLiteral("openai/gpt-4o"), ApiProvider::proxy},
        {QStringLiteral("本地模型"), QStringLiteral("http://localhost:11434/v1"), QStringLiteral("llama3"),
         ApiProvider::proxy},
    };
    return list;
}

// Every kind other than anthropic and gemini, proxy included, gets kOpenAiUrl.
QString ModelEditorSheet::defaultBaseUrl(ApiProvider provider) {
    switch (provider) {
    case ApiProvider::anthropic:
        return kAnthropicUrl;
    case ApiProvider::gemini:
        return kGeminiUrl;
    default:
        return kOpenAiUrl;
    }
}

// Exact multiples print whole; other values get one decimal with a trailing ".0" dropped.
// Examples: 128000 gives "128k Tokens", 1500000 gives "1.5M Tokens", 1999 rounds to "2.0" and
// gives "2k Tokens", 999999 gives "1000k Tokens", 512 gives "512 Tokens". Zero, negatives and
// non-numbers give an empty string.
QString ModelEditorSheet::_formatTokens(const QString& text) {
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok || value <= 0)
        return {};
    auto oneDecimal = [](double x) {
        QString s = QString::number(x, 'f', 1);
        if (s.endsWith(QLatin1String(".0")))
            s.chop(2);
        return s;
    };
    if (value >= 1000000) {
        if (value % 1000000 == 0)
            return QString::number(value / 1000000) + QStringLiteral("M Tokens");
        return oneDecimal(static_cast<double>(value) / 1e6) + QStringLiteral("M Tokens");
    }
    if (value >= 1000) {
        if (value % 1000 == 0)
            return QString::number(value / 1000) + QStringLiteral("k Tokens");
        return oneDecimal(static_cast<double>(value) / 1e3) + QStringLiteral("k Tokens");
    }
    return QString::number(value) + QStringLiteral(" Tokens");
}

// _twoColumn holds only for a dialog in a window at least 720 wide. _config is set here, before
// buildHeader and buildForm read isNew().
ModelEditorSheet::ModelEditorSheet(SettingsProvider& settings, std::optional<ModelConfig> config, bool dialog,
                                   int windowWidth, QWidget* parent)
    : QWidget(parent), _settings(settings), _config(std::move(config)), _dialog(dialog),
      _twoColumn(dialog && windowWidth >= kTwoColumnMinWidth) {
    // Every close(), from the close button, Escape or a successful save, deletes the editor.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    // The dialog uses 28 at the sides and 24 at top and bottom. The sheet uses 20 at the sides, 26
    // at the top (below the handle painted at y 10 to 14) and 20 at the bottom.
    const int side = _dialog ? 28 : 20;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(side, _dialog ? 24 : 26, side, _dialog ? 24 : 20);
    column->setSpacing(20);
    _header = buildHeader();
    column->addWidget(_header);
    _form = buildForm();
    _scroll = new QScrollArea(this);
    _scroll->setWidget(_form);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setFocusPolicy(Qt::NoFocus);
    // The form follows the viewport's width (setWidgetResizable) and horizontal scrolling is off,
    // so content only scrolls vertically.
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _scroll->viewport()->setAutoFillBackground(false);
    applyOverlayScrollBars(_scroll);
    _form->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);

    // Initial values.
    if (_config) {
        _name->edit()->setText(_config->name);
        _modelId->edit()->setText(_config->model);
        _baseUrl->edit()->setText(_config->baseUrl);
        _apiKey->edit()->setText(_config->apiKey);
        _provider = _config->provider;
        // A stored size counts as set by the user, so later model id edits do not overwrite it.
        if (_config->maxContextTokens) {
            _context->edit()->setText(QString::number(*_config->maxContextTokens));
            _contextEditedByUser = true;
        } else if (!_config->model.isEmpty()) {
            // With no stored size, the field shows the size inferred from the model id and
            // _contextEditedByUser stays false, so the field keeps following id edits.
            _context->edit()->setText(QString::number(inferMaxContextTokens(_config->model)));
        }
        if (_config->thinkingBudget)
            _thinking->edit()->setText(QString::number(*_config->thinkingBudget));
    }
    // Runs for new models too, to select the default option and set the base-URL placeholder.
    setProvider(_provider);
    refreshSize();

    // Connected only after the initial values are written, so filling the fields above neither
    // infers a size nor marks the context as the user's.
    connect(_modelId->edit(), &QLineEdit::textChanged, this, &ModelEditorSheet::onModelIdChanged);
    // Any change not made through setContextText marks the size as the user's; the size label is
    // refreshed on every change.
    connect(_context->edit(), &QLineEdit::textChanged, this, [this] {
        if (!_settingContext)
            _contextEditedByUser = true;
        refreshSize();
    });
    // Enter in any field saves, just as the save button does.
    for (QLineEdit* edit :
         {nameEdit(), modelIdEdit(), baseUrlEdit(), apiKeyEdit(), thinkingEdit(), contextEdit()})
        connect(edit, &QLineEdit::returnPressed, this, [this] { _save(); });
}

QWidget* ModelEditorSheet::buildHeader() {
    const MaterialScheme& s = currentTheme().scheme;
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new GlyphTile(isNew() ? icons::add : icons::edit, header), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(makeLabel(title(), 20, QFont::DemiBold, s.onSurface, header));
    auto* subtitle = makeLabel(isNew() ? QStringLiteral("添加一个新的 AI 模型配置")
                                       : QStringLiteral("修改当前 AI 模型配置"),
                               13, QFont::Normal, s.onSurfaceVariant, header);
    subtitle->setMinimumWidth(0);
    titles->addWidget(subtitle);
    row->addLayout(titles, 1);
    if (isNew()) {
        // Only new models get a preset button; presetButton() returns null while editing.
        _presetButton = new AppButton(QStringLiteral("选择预设"), AppButton::Style::tonal, header);
        _presetButton->setIcon(icons::bookmarks);
        // Fixed to its hint width, so the title column (stretch 1) takes the spare space.
        _presetButton->setFixedWidth(_presetButton->sizeHint().width());
        connect(_presetButton, &AppButton::clicked, this, &ModelEditorSheet::showPresetMenu);
        row->addWidget(_presetButton, 0, Qt::AlignVCenter);
    }
    _closeButton = new IconButton(icons::close, 20, header);
    _closeButton->setToolTip(QStringLiteral("关闭"));
    connect(_closeButton, &IconButton::clicked, this, &QWidget::close);
    row->addWidget(_closeButton, 0, Qt::AlignVCenter);
    return header;
}

QWidget* ModelEditorSheet::buildForm() {
    const MaterialScheme& s = currentTheme().scheme;
    // Created without a parent; setWidget in the constructor places it in the scroll area.
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(18);

    _name = new EditorField(QStringLiteral("显示名称"), QStringLiteral("My GPT-4o"), form);
    _modelId = new EditorField(QStringLiteral("模型 ID"), QStringLiteral("gpt-4o"), form);
    if (_twoColumn) {
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        row->addWidget(_name, 1);
        row->addWidget(_modelId, 1);
        column->addLayout(row);
    } else {
        column->addWidget(_name);
        column->addWidget(_modelId);
    }

    auto* providerBlock = new QVBoxLayout;
    providerBlock->setSpacing(8);
    providerBlock->addWidget(
        makeLabel(QStringLiteral("API 接口规范"), 13, QFont::Medium, s.onSurfaceVariant, form));
    auto* options = new WrapRow(form);
    // Label, tooltip and kind for each option. The kind is stored as a "provider" property, which
    // setProvider matches against.
    const struct {
        const char* label;
        const char* tooltip;
        ApiProvider provider;
    } kinds[] = {{"默认", "通用接口 Chat Completions API", ApiProvider::proxy},
                 {"OpenAI", "OpenAI Responses API", ApiProvider::openai},
                 {"Anthropic", "Claude Messages API", ApiProvider::anthropic},
                 {"Gemini", "Google Gemini API", ApiProvider::gemini}};
    for (const auto& kind : kinds) {
        auto* option = new ProviderOption(QString::fromUtf8(kind.label));
        option->setToolTip(QString::fromUtf8(kind.tooltip));
        // The default (proxy) kind shows a settings glyph; the others get their default base URL
        // as logo text.
        if (kind.provider == ApiProvider::proxy)
            option->setGlyph(icons::settings);
        else
            option->setLogoText(defaultBaseUrl(kind.provider));
        const ApiProvider provider = kind.provider;
        connect(option, &ProviderOption::clicked, this, [this, provider] { setProvider(provider); });
        option->setProperty("provider", static_cast<int>(provider));
        options->add(option);
        _options.append(option);
    }
    providerBlock->addWidget(options);
    column->addLayout(providerBlock);

    // The placeholder starts as the proxy default; setProvider replaces it whenever the kind
    // changes.
    _baseUrl = new EditorField(QStringLiteral("API 地址"), defaultBaseUrl(ApiProvider::proxy), form);
    _baseUrl->setHelp(QStringLiteral("Base URL 需要包含版本号，例如 /v1"));
    column->addWidget(_baseUrl);

    _apiKey = new EditorField(QStringLiteral("API Key"), QStringLiteral("sk-..."), form);
    _apiKey->box()->setLeadingIcon(icons::key);
    _apiKey->edit()->setEchoMode(QLineEdit::Password);
    // Toggles the key field between Password and Normal echo, and swaps its own icon and tooltip
    // to match.
    _revealButton = new IconButton(icons::visibility, 18);
    _revealButton->setToolTip(QStringLiteral("显示"));
    _apiKey->box()->setTrailing(_revealButton);
    connect(_revealButton, &IconButton::clicked, this, [this] {
        const bool hidden = _apiKey->edit()->echoMode() == QLineEdit::Password;
        _apiKey->edit()->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        _revealButton->setIcon(hidden ? icons::visibilityOff : icons::visibility);
        _revealButton->setToolTip(hidden ? QStringLiteral("隐藏") : QStringLiteral("显示"));
    });
    column->addWidget(_apiKey);

    _thinking = new EditorField(QStringLiteral("思考预算"), QStringLiteral("不启用"), form);
    // Digits only, at most 7, empty allowed; empty means no thinking budget is saved.
    _thinking->edit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,7}")), _thinking->edit()));
    _thinking->setToolTip(
        QStringLiteral("Anthropic、Gemini 接口下模型可用于思考的 Token 数，留空则不请求思考"));
    // The dialog has room for it beside the context size; the narrow sheet gives it a row.
    if (!_dialog)
        column->addWidget(_thinking);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    _context = new EditorField(QStringLiteral("上下文窗口"), QStringLiteral("128000"), form);
    _context->edit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), _context->edit()));
    _context->setFixedWidth(_dialog ? 220 : 170);
    bottom->addWidget(_context, 0, Qt::AlignBottom);
    // Shows _formatTokens of the context field and is kept current by refreshSize.
    _size = makeLabel(QString(), 13, QFont::Medium, s.primary, form);
    _size->setMinimumWidth(90);
    // Fixed at 44 high and bottom-aligned, the same height as the save button.
    _size->setFixedHeight(44);
    bottom->addWidget(_size, 0, Qt::AlignBottom);
    if (_dialog) {
        _thinking->setFixedWidth(150);
        bottom->addWidget(_thinking, 0, Qt::AlignBottom);
    }
    bottom->addStretch(1);
    _saveButton = new AppButton(isNew() ? QStringLiteral("添加模型") : QStringLiteral("保存更改"),
                                AppButton::Style::filled, form);
    _saveButton->setIcon(isNew() ? icons::add : icons::check);
    // Eight wider than its hint and 44 high.
    _saveButton->setFixedSize(_saveButton->sizeHint().width() + 8, 44);
    connect(_saveButton, &AppButton::clicked, this, [this] { _save(); });
    bottom->addWidget(_saveButton, 0, Qt::AlignBottom);
    column->addLayout(bottom);
    // The stretch keeps the form at the top when the scroll area is taller than its content.
    column->addStretch(1);
    return form;
}

QString ModelEditorSheet::title() const {
    return isNew() ? QStringLiteral("添加模型") : QStringLiteral("修改模型");
}

QLineEdit* ModelEditorSheet::nameEdit() const {
    return _name->edit();
}
QLineEdit* ModelEditorSheet::modelIdEdit() const {
    return _modelId->edit();
}
QLineEdit* ModelEditorSheet::baseUrlEdit() const {
    return _baseUrl->edit();
}
QLineEdit* ModelEditorSheet::apiKeyEdit() const {
    return _apiKey->edit();
}
QLineEdit* ModelEditorSheet::thinkingEdit() const {
    return _thinking->edit();
}
QLineEdit* ModelEditorSheet::contextEdit() const {
    return _context->edit();
}
QString ModelEditorSheet::formattedSize() const {
    return _size->text();
}

void ModelEditorSheet::setProvider(ApiProvider provider) {
    _provider = provider;
    // The option whose stored kind equals provider is selected and every other option is cleared.
    for (ProviderOption* option : _options)
        option->setSelected(option->property("provider").toInt() == static_cast<int>(provider));
    // Only the placeholder changes; a base URL already typed is kept.
    _baseUrl->edit()->setPlaceholderText(defaultBaseUrl(provider));
}

void ModelEditorSheet::applyPreset(const Preset& preset) {
    // Setting the model id fires onModelIdChanged, so the context size follows the preset unless
    // the user has set one.
    _name->edit()->setText(preset.name);
    _baseUrl->edit()->setText(preset.baseUrl);
    _modelId->edit()->setText(preset.model);
    setProvider(preset.provider);
}

void ModelEditorSheet::showPresetMenu() {
    std::vector<ContextMenuEntry> entries;
    for (const Preset& preset : presets()) {
        // The preset is captured by value, so the action keeps its own copy after the loop ends.
        ContextMenuItem item(preset.name, [this, preset] { applyPreset(preset); });
        // The menu icon is built from the preset's base URL at the widget's device pixel ratio.
        item.leading = buildModelIcon(preset.baseUrl, 16, currentTheme().scheme.primary, devicePixelRatioF());
        entries.push_back(item);
    }
    // The menu opens 4 pixels below the button's bottom-left corner.
    const QPoint below = _presetButton->mapToGlobal(QPoint(0, _presetButton->height() + 4));
    showContextMenu(this, entries, below);
}

void ModelEditorSheet::onModelIdChanged(const QString& text) {
    // The context size follows the model id until the user sets one (a stored size counts).
    if (text.trimmed().isEmpty() || _contextEditedByUser)
        return;
    // Written through setContextText, so this change does not count as the user's.
    setContextText(QString::number(inferMaxContextTokens(text.trimmed())));
}

void ModelEditorSheet::setContextText(const QString& text) {
    // The textChanged handler runs inside setText, so it sees this flag and does not mark the size
    // as user-set.
    _settingContext = true;
    _context->edit()->setText(text);
    _settingContext = false;
}

void ModelEditorSheet::refreshSize() {
    _size->setText(_formatTokens(_context->edit()->text()));
}

bool ModelEditorSheet::_save() {
    // Only name, base URL and model id are required; the API key may be empty.
    const QString name = nameEdit()->text().trimmed();
    const QString baseUrl = baseUrlEdit()->text().trimmed();
    const QString model = modelIdEdit()->text().trimmed();
    if (name.isEmpty() || baseUrl.isEmpty() || model.isEmpty()) {
        Toast::show(this, QStringLiteral("请填写名称、API 地址和模型 ID"));
        return false;
    }
    ModelConfig config;
    // Editing keeps the model's id and enabled state; a new model gets a fresh id and starts
    // enabled.
    config.id = _config ? _config->id : generateUniqueId();
    config.name = name;
    config.baseUrl = baseUrl;
    config.apiKey = apiKeyEdit()->text().trimmed();
    config.model = model;
    config.enabled = _config ? _config->enabled : true;
    config.provider = _provider;
    bool ok = false;
    // An empty or non-numeric field leaves maxContextTokens unset; a typed 0 parses and is stored
    // as 0.
    const int context = contextEdit()->text().trimmed().toInt(&ok);
    if (ok)
        config.maxContextTokens = context;
    // Empty (or 0): thinking is not asked for.
    const int budget = thinkingEdit()->text().trimmed().toInt(&ok);
    if (ok && budget > 0)
        config.thinkingBudget = budget;
    // Any std::exception from the settings is shown as a toast, and the editor stays open with its
    // input.
    try {
        if (_config) {
            _settings.updateModel(_config->id, config);
        } else {
            _settings.addModel(config);
            // A mode without a model takes the first one added, as it would at the next start.
            if (_settings.activeAskModelId().isEmpty())
                _settings.setAskModel(config.id);
            if (_settings.activeAgentModelId().isEmpty())
                _settings.setAgentModel(config.id);
        }
    } catch (const std::exception& e) {
        Toast::show(this, QString::fromUtf8(e.what()));
        return false;
    }
    // Because of WA_DeleteOnClose the editor is deleted after this, so nothing else touches its
    // members.
    close();
    return true;
}

// The height is margins + header + spacing + form height at the inner width, using the current
// width or 760 when there is none. Example: width 760 with 28 side margins measures the form at
// 704, which is where the provider row's wrapping is decided.
QSize ModelEditorSheet::sizeHint() const {
    const QMargins m = layout()->contentsMargins();
    const int w = width() > 0 ? width() : kDialogMaxWidth;
    const int inner = w - m.left() - m.right();
    // Falls back to the form's plain size hint when its layout has no height-for-width.
    const int form = _form->layout()->hasHeightForWidth() ? _form->layout()->totalHeightForWidth(inner)
                                                          : _form->sizeHint().height();
    return {w, m.top() + _header->sizeHint().height() + layout()->spacing() + form + m.bottom()};
}

void ModelEditorSheet::paintEvent(QPaintEvent*) {
    const MaterialScheme& s = currentTheme().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    if (_dialog) {
        path.addRoundedRect(QRectF(rect()), 20, 20);
    } else {
        // Rounded top corners; the bottom runs into the window's edge.
        path.addRoundedRect(QRectF(0, 0, width(), height() + 28), 28, 28);
    }
    p.fillPath(path, s.surfaceContainerLow);
    if (!_dialog) {
        QPainterPath handle;
        // A 40 x 4 drag handle, centred, 10 from the top, drawn only on the sheet.
        handle.addRoundedRect(QRectF((width() - 40) / 2.0, 10, 40, 4), 2, 2);
        p.fillPath(handle, AppTheme::alpha(s.onSurfaceVariant, 0.4));
    }
}

// Escape closes, and so deletes, the editor; other keys go on to QWidget.
void ModelEditorSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}

ModelEditorSheet* showModelEditor(QWidget* context, SettingsProvider& settings,
                                  std::optional<ModelConfig> config) {
    // Without a Navigator ancestor nothing is created and null is returned.
    Navigator* navigator = Navigator::of(context);
    if (!navigator)
        return nullptr;
    const int windowWidth = context->window()->width();
    const bool dialog = windowWidth >= kDialogMinWidth;
    auto* editor = new ModelEditorSheet(settings, std::move(config), dialog, windowWidth);
    if (dialog) {
        const int width = std::min(kDialogMaxWidth, navigator->width() - 48);
        // Resized to the final width first, so sizeHint measures the wrapping form at that width;
        // the 400 height is replaced just below.
        editor->resize(width, 400);
        // Example: a 1000 x 700 navigator gives width min(760, 952) = 760 and height min(860, 652,
        // hint).
        const int height =
            std::min({kDialogMaxHeight, navigator->height() - 48, editor->sizeHint().height()});
        editor->resize(width, height);
        navigator->showDialog(editor);
    } else {
        // The sheet spans the navigator's full width.
        editor->resize(navigator->width(), 400);
        showBottomSheet(context, editor);
    }
    // The name field takes focus once the editor is shown.
    editor->nameEdit()->setFocus();
    return editor;
}

} // namespace quenda
