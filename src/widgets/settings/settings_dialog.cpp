/*
 * Builds the settings dialog card, which has three parts: three theme cards, a key list that
 * appears only once entries are given, and an about card showing the app version with an
 * update-check button. A theme card click writes to SettingsProvider. Its changed signal then
 * calls syncThemeCards, which re-marks the chosen card and recolours labels and dividers from the
 * current theme. The update button moves through the CheckState values via setCheckState. A
 * coroutine runs the check and hands the result back through a QPointer-guarded callback. Timed
 * returns to idle are cancelled by a generation counter whenever the state changes again. open
 * sizes the dialog to the navigator that hosts it.
 */
#include "widgets/settings/settings_dialog.h"

#include "widgets/settings/shortcut_list.h"

#include "controllers/settings_provider.h"
#include "updater/update_service.h"
#include "widgets/dialogs/form_style.h"
#include "widgets/navigation/navigator.h"
#include "widgets/shared/overlay_scroll_bar.h"
#include "widgets/shared/text_button.h"
#include "widgets/shared/toast.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"
#include "widgets/update/update_dialog.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace quenda {

// ---------------------------------------------------------------- theme cards

ThemeCard::ThemeCard(ThemeMode mode, char16_t icon, const QString& label, QWidget* parent)
    : Pressable(parent), _mode(mode), _icon(icon), _label(label) {
    // Fixed height with expanding width, so the three cards share one row equally.
    setFixedHeight(84);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ThemeCard::setSelected(bool selected) {
    // Repaints only when the selection actually changes.
    if (_selected == selected)
        return;
    _selected = selected;
    update();
}

void ThemeCard::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel so the 1.5 px selected outline is not clipped at the widget edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    if (_selected) {
        p.fillPath(shape, theme.scheme.primaryContainer);
        p.strokePath(shape, QPen(theme.scheme.primary, 1.5));
    } else {
        // Unselected cards get a faint fill that darkens slightly on hover.
        p.fillPath(shape, AppTheme::alpha(theme.scheme.onSurface, hovered() ? 0.06 : 0.03));
        p.strokePath(shape, QPen(AppTheme::alpha(theme.scheme.outline, 0.3), 1));
    }
    if (hasFocus()) { // the keyboard's place, also on the chosen card
        QPainterPath ring;
        // The focus ring sits half a pixel in, outside the card outline, and is drawn over either
        // state.
        ring.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12.5, 12.5);
        p.strokePath(ring, QPen(theme.scheme.primary, 2));
    }
    const QColor accent = _selected ? theme.scheme.primary : theme.scheme.onSurfaceVariant;
    // The icon fills the band y 14..42 and the label the band y 48..72, both centred across the
    // card's width within its 84 px height.
    drawIcon(p, QRectF(0, 14, width(), 28), _icon, accent, 26);
    p.setFont(AppFonts::text(13, _selected ? QFont::DemiBold : QFont::Normal));
    p.setPen(_selected ? theme.scheme.primary : theme.scheme.onSurface);
    p.drawText(QRectF(0, 48, width(), 24), Qt::AlignCenter, _label);
}

// ---------------------------------------------------------------- the dialog

namespace {

QWidget* divider(QWidget* parent) {
    auto* line = new QWidget(parent);
    // The object name lets syncThemeCards find and recolour the divider. Auto-fill makes the
    // palette's Window colour paint the one-pixel strip.
    line->setObjectName(QStringLiteral("settingsDivider"));
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppTheme::alpha(currentTheme().scheme.outlineVariant, 0.6));
    line->setPalette(palette);
    return line;
}

// The "应用更新" card: a rounded, faintly filled box.
class AboutCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& theme = currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(shape, AppTheme::alpha(theme.scheme.onSurface, 0.03));
        p.strokePath(shape, QPen(AppTheme::alpha(theme.scheme.outline, 0.25), 1));
        // The icon sits 16 px from the left edge and is centred vertically. The card's text row
        // starts at 56 px to clear it.
        drawIcon(p, QRectF(16, (height() - 24) / 2.0, 24, 24), icons::update, theme.scheme.primary, 24);
    }
};

QCoro::Task<> runCheck(QPointer<SettingsDialog> dialog, SettingsProvider* settings,
                       std::function<void(UpdateCheckResult)> done) {
    // Settings values are read before the await, while the provider is known to exist. After the
    // await it is reached only through a QPointer.
    const QString installTime = settings->firstInstallAt();
    const QStringList ignored = settings->ignoredVersions();
    const QString installId = settings->installId();
    QPointer<SettingsProvider> store(settings);
    const UpdateCheckResult result =
        co_await UpdateService::instance().checkForUpdate(installTime, ignored, installId, true);
    // The check time is recorded whatever the result. A failed write is only logged, so it never
    // stops the result from reaching the dialog.
    if (store) {
        try {
            store->setLastUpdateCheckAt(QDateTime::currentDateTimeUtc());
        } catch (const std::exception& e) {
            qDebug().noquote() << "[Update] cannot record the check:" << e.what();
        }
    }
    // The callback runs only if the dialog still exists when the check returns.
    if (dialog)
        done(result);
}

} // namespace

SettingsDialog::SettingsDialog(SettingsProvider& settings, QWidget* parent)
    : DialogCard(QStringLiteral("设置"), true, parent), _settings(settings) {
    setObjectName(QStringLiteral("settingsDialog"));
    setRadius(16);
    body()->setSpacing(0);
    // The sections scroll when the window leaves the dialog less room than they need.
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("settingsScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes the scroll area and the content widgets beneath it transparent, so the card's own
    // background shows through.
    _scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _content = new QWidget(_scroll);
    auto* sections = new QVBoxLayout(_content);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(12);

    auto* appearance = new QLabel(QStringLiteral("外观"), _content);
    appearance->setObjectName(QStringLiteral("sectionLabel"));
    sections->addWidget(appearance);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    const struct {
        ThemeMode mode;
        char16_t icon;
        const char* label;
    } choices[] = {{ThemeMode::light, icons::lightMode, "浅色"},
                   {ThemeMode::dark, icons::darkMode, "深色"},
                   {ThemeMode::system, icons::brightnessAuto, "跟随系统"}};
    for (const auto& choice : choices) {
        auto* card = new ThemeCard(choice.mode, choice.icon, QString::fromUtf8(choice.label), _content);
        // Clicking the mode that is already chosen writes nothing. Otherwise the card's selection
        // updates later, when the changed signal runs syncThemeCards. A failed write leaves the
        // selection unchanged and shows a toast.
        connect(card, &ThemeCard::clicked, this, [this, mode = choice.mode] {
            if (_settings.themeMode() == mode)
                return;
            try {
                _settings.setThemeMode(mode);
            } catch (const std::exception& e) {
                Toast::show(this, QString::fromUtf8(e.what()));
            }
        });
        _cards.append(card);
        cards->addWidget(card, 1);
    }
    sections->addLayout(cards);
    sections->addSpacing(8);
    sections->addWidget(divider(_content));
    sections->addSpacing(4);

    _shortcutSection = new QWidget(_content);
    auto* shortcutColumn = new QVBoxLayout(_shortcutSection);
    shortcutColumn->setContentsMargins(0, 0, 0, 0);
    shortcutColumn->setSpacing(8);
    auto* keys = new QLabel(QStringLiteral("快捷键"), _shortcutSection);
    keys->setObjectName(QStringLiteral("sectionLabel"));
    shortcutColumn->addWidget(keys);
    _shortcuts = new ShortcutList(_shortcutSection);
    shortcutColumn->addWidget(_shortcuts);
    shortcutColumn->addSpacing(8);
    shortcutColumn->addWidget(divider(_shortcutSection));
    // Hidden until setShortcuts receives at least one entry.
    _shortcutSection->hide();
    sections->addWidget(_shortcutSection);

    auto* about = new QLabel(QStringLiteral("关于"), _content);
    about->setObjectName(QStringLiteral("sectionLabel"));
    sections->addWidget(about);
    auto* card = new AboutCard(_content);
    card->setFixedHeight(72);
    auto* row = new QHBoxLayout(card);
    // The left margin is 56 = a 16 px icon inset + a 24 px icon + a 16 px gap.
    row->setContentsMargins(56, 10, 14, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("应用更新"), card);
    title->setFont(AppFonts::text(14, QFont::Medium));
    _version = new QLabel(card);
    _version->setFont(AppFonts::text(12));
    texts->addWidget(title);
    texts->addWidget(_version);
    row->addLayout(texts, 1);
    _check = new TextButton(QStringLiteral("检查更新"), TextButton::Style::outlined, card);
    connect(_check, &TextButton::clicked, this, &SettingsDialog::checkForUpdates);
    row->addWidget(_check, 0, Qt::AlignVCenter);
    sections->addWidget(card);
    sections->addStretch(1);
    _scroll->setWidget(_content);
    applyOverlayScrollBars(_scroll);
    body()->addWidget(_scroll, 1);

    // The version, read once when the dialog opens.
    const QString version = UpdateService::instance().localVersion();
    // An empty local version shows an ellipsis in place of the number. It is not read again later.
    _version->setText(QStringLiteral("当前版本 v") + (version.isEmpty() ? QStringLiteral("...") : version));

    // Marks the current theme card before the first paint, then keeps it in step with later
    // settings changes. The button starts idle.
    syncThemeCards();
    connect(&_settings, &SettingsProvider::changed, this, &SettingsDialog::syncThemeCards);
    setCheckState(CheckState::idle);
}

void SettingsDialog::setShortcuts(const QList<QPair<QString, QString>>& entries) {
    _shortcuts->setEntries(entries);
    // An empty list hides the whole key section again.
    _shortcutSection->setVisible(!entries.isEmpty());
    // Re-applies the theme colours, which also reach the key section's label and divider.
    syncThemeCards();
    // The list of keys makes the content taller than the dialog's usual 500 pixels: grow to fit
    // it, as far as the window leaves room; what still does not fit scrolls.
    if (layout()) {
        // Activating the layout first makes height() and the scroll area's height current before
        // they are measured.
        layout()->activate();
        int room = QWIDGETSIZE_MAX;
        if (const Navigator* navigator = Navigator::of(this))
            room = navigator->height() - 80;
        // What the dialog needs to show every section without scrolling.
        const int wanted = height() - _scroll->height() + _content->sizeHint().height();
        // Example: a height of 500, a scroll area of 420 and a content hint of 640 give wanted
        // 720. With a 700 px navigator room is 620, so the dialog becomes 620 px and the rest
        // scrolls. The max keeps the dialog from shrinking below its current height.
        setFixedHeight(std::max(height(), std::min(wanted, room)));
    }
}

QString SettingsDialog::versionText() const {
    return _version->text();
}

SettingsDialog* SettingsDialog::open(QWidget* context, SettingsProvider& settings) {
    auto* dialog = new SettingsDialog(settings);
    // 600 x 500, keeping 80 pixels from the window's sides and 40 from its top and bottom.
    QSize size(600, 500);
    if (Navigator* navigator = Navigator::of(context))
        size = size.boundedTo(navigator->size() - QSize(160, 80)).expandedTo(QSize(360, 360));
    dialog->setFixedSize(size);
    present(context, dialog);
    return dialog;
}

void SettingsDialog::syncThemeCards() {
    // The selection follows the stored mode, not the last click.
    for (ThemeCard* card : _cards)
        card->setSelected(card->mode() == _settings.themeMode());
    // Labels painted by the palette follow a theme change.
    const AppTheme& theme = currentTheme();
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, theme.scheme.onSurface);
    setPalette(palette);
    for (QLabel* label : findChildren<QLabel*>(QStringLiteral("sectionLabel")))
        styleSectionLabel(label);
    QPalette secondary = _version->palette();
    secondary.setColor(QPalette::WindowText, theme.scheme.onSurfaceVariant);
    _version->setPalette(secondary);
    for (QWidget* line : findChildren<QWidget*>(QStringLiteral("settingsDivider"))) {
        QPalette linePalette = line->palette();
        linePalette.setColor(QPalette::Window, AppTheme::alpha(theme.scheme.outlineVariant, 0.6));
        line->setPalette(linePalette);
    }
    // Idle and checking keep the button's default colour. The two result states repaint in the new
    // theme's primary or error colour.
    if (_checkState == CheckState::upToDate || _checkState == CheckState::error)
        _check->setColor(_checkState == CheckState::upToDate ? theme.scheme.primary : theme.scheme.error);
    update();
}

void SettingsDialog::setCheckState(CheckState state) {
    _checkState = state;
    // Every state change bumps the generation, which makes back-to-idle timers started for an
    // earlier state do nothing.
    ++_stateGeneration;
    const AppTheme& theme = currentTheme();
    _check->setBusy(state == CheckState::checking);
    switch (state) {
    case CheckState::idle:
        _check->setText(QStringLiteral("检查更新"));
        _check->setColor(std::nullopt);
        _check->setEnabled(true);
        break;
    case CheckState::checking:
        // Checking keeps the previous text. setBusy above marks the button as working, and
        // disabling it blocks a second click.
        _check->setEnabled(false);
        break;
    case CheckState::upToDate:
        _check->setText(QStringLiteral("已是最新 ✓"));
        _check->setColor(theme.scheme.primary);
        _check->setEnabled(false);
        break;
    case CheckState::error:
        _check->setText(QStringLiteral("检查失败，重试"));
        _check->setColor(theme.scheme.error);
        _check->setEnabled(true);
        break;
    }
}

void SettingsDialog::checkForUpdates() {
    // Ignores a click while a check is running.
    if (_checkState == CheckState::checking)
        return;
    setCheckState(CheckState::checking);
    QPointer<SettingsDialog> self(this);
    // The result comes back through this callback; the task value itself is not used.
    QCoro::Task<> running = runCheck(self, &_settings, [self](UpdateCheckResult result) {
        if (!self)
            return;
        auto backToIdleAfter = [self](int ms) {
            // Captures the generation at this moment. The timer resets to idle only if no other
            // state was set meanwhile, such as a retry started after an error.
            const int generation = self->_stateGeneration;
            // self.data() is the timer's context, so the timer is dropped with the dialog.
            QTimer::singleShot(ms, self.data(), [self, generation] {
                if (self && self->_stateGeneration == generation)
                    self->setCheckState(CheckState::idle);
            });
        };
        switch (result) {
        case UpdateCheckResult::available:
            // An available update returns the button to idle. When UpdateService has details, it
            // opens the update dialog over this dialog's parent, or over this dialog when it has
            // no parent.
            self->setCheckState(CheckState::idle);
            if (const std::optional<UpdateInfo> info = UpdateService::instance().lastInfo())
                showUpdateDialog(self->parentWidget() ? self->parentWidget() : self.data(), *info,
                                 self->_settings);
            break;
        case UpdateCheckResult::upToDate:
            self->setCheckState(CheckState::upToDate);
            backToIdleAfter(kUpToDateMs);
            break;
        default:
            // Any other result counts as a failure. The button offers a retry and returns to idle
            // after kErrorMs.
            self->setCheckState(CheckState::error);
            backToIdleAfter(kErrorMs);
            break;
        }
    });
    Q_UNUSED(running);
}

} // namespace quenda
