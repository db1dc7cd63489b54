/*
 * Shows an available update in a DialogCard and then either opens the release page in a browser or
 * downloads and installs the update in the app. One body holds two faces. The information face has
 * the release date, notes and a hidden failure line, plus ignore and later buttons when the update
 * is not forced. The download face has a progress bar and a percentage. startUpdate switches faces
 * and runs runInstall as a coroutine whose progress and outcome come back through callbacks that
 * hold only a QPointer, so they do nothing once the dialog is gone. A failed open or install
 * returns to the information face with the failure line shown.
 */
#include "widgets/update/update_dialog.h"

#include "controllers/settings_provider.h"
#include "updater/update_service.h"
#include "widgets/shared/overlay_scroll_bar.h"
#include "widgets/shared/text_button.h"
#include "widgets/shared/toast.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QDebug>
#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>

namespace quenda {

namespace {

// A process-wide opener held in a function-local static, so setUrlOpener swaps it for every
// dialog. It defaults to QDesktopServices::openUrl.
std::function<bool(const QUrl&)>& urlOpener() {
    static std::function<bool(const QUrl&)> opener = [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };
    return opener;
}

// The progress bar: a rounded track with the filled share.
class ProgressBar : public QWidget {
public:
    // The fixed 6 px height with the 3 px corner radii in paintEvent makes the track and fill
    // pill-shaped.
    explicit ProgressBar(QWidget* parent) : QWidget(parent) { setFixedHeight(6); }
    // Clamps to 0..1 so the fill never overruns the track, then requests a repaint.
    void setValue(double value) {
        _value = std::clamp(value, 0.0, 1.0);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& theme = currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 3, 3);
        p.fillPath(track, AppTheme::alpha(theme.scheme.primary, 0.15));
        // The fill is width * _value wide, so 0.5 on a 300 px bar fills 150 px. Nothing is drawn
        // at 0.
        if (_value > 0) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(0, 0, width() * _value, height()), 3, 3);
            p.fillPath(fill, theme.scheme.primary);
        }
    }

private:
    double _value = 0;
};

// The colour is read from the current theme when the label is built.
QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(AppFonts::text(12));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTheme().scheme.onSurfaceVariant);
    label->setPalette(palette);
    return label;
}

// Parameters are taken by value, so the coroutine frame holds its own copies across suspension.
// Any std::exception from downloadAndInstall is logged and becomes ok = false, and done runs only
// if the dialog still exists.
QCoro::Task<> runInstall(QPointer<UpdateDialog> dialog, UpdateInfo info,
                         std::function<void(double)> onProgress, std::function<void(bool ok)> done) {
    bool ok = true;
    try {
        co_await UpdateService::instance().downloadAndInstall(info, onProgress);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Update] installation failed:" << e.what();
        ok = false;
    }
    if (dialog)
        done(ok);
}

} // namespace

// Replaces the opener for all later startUpdate calls in the process.
void UpdateDialog::setUrlOpener(std::function<bool(const QUrl&)> opener) {
    urlOpener() = std::move(opener);
}

// A forced update makes the card non-dismissible and gets no ignore or later button.
UpdateDialog::UpdateDialog(const UpdateInfo& info, SettingsProvider& settings, QWidget* parent)
    : DialogCard(QStringLiteral("发现新版本 v") + info.version, !info.force, parent), _info(info),
      _settings(settings) {
    setObjectName(QStringLiteral("updateDialog"));
    setFixedWidth(kWidth);
    setDismissible(!info.force);

    _infoFace = new QWidget(this);
    auto* infoColumn = new QVBoxLayout(_infoFace);
    infoColumn->setContentsMargins(0, 0, 0, 0);
    infoColumn->setSpacing(10);
    if (!info.releaseDate.isEmpty())
        infoColumn->addWidget(secondaryLabel(info.releaseDate, _infoFace));
    auto* divider = new QWidget(_infoFace);
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("divider"));
    infoColumn->addWidget(divider);
    auto* notes = new QLabel(info.releaseNotes, _infoFace);
    notes->setObjectName(QStringLiteral("releaseNotes"));
    notes->setTextFormat(Qt::PlainText);
    notes->setWordWrap(true);
    notes->setFont(AppFonts::text(14));
    notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notes->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* scroll = new QScrollArea(_infoFace);
    scroll->setWidget(notes);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    applyOverlayScrollBars(scroll);
    // The notes height is the wrapped text height at the body width (kWidth - 48) plus 4, capped
    // at 260 so long notes scroll, with a floor of 24. 400 px of text gives 260.
    const int notesHeight = std::min(260, notes->heightForWidth(kWidth - 48) + 4);
    scroll->setFixedHeight(std::max(24, notesHeight));
    infoColumn->addWidget(scroll);
    _failure = new QLabel(QStringLiteral("下载失败，请重试"), _infoFace);
    _failure->setFont(AppFonts::text(13));
    QPalette errorPalette = _failure->palette();
    errorPalette.setColor(QPalette::WindowText, currentTheme().scheme.error);
    _failure->setPalette(errorPalette);
    _failure->hide();
    infoColumn->addWidget(_failure);
    body()->addWidget(_infoFace);

    // The download face starts hidden; showDownloading swaps it in.
    _downloadFace = new QWidget(this);
    auto* downloadColumn = new QVBoxLayout(_downloadFace);
    downloadColumn->setContentsMargins(0, 0, 0, 0);
    downloadColumn->setSpacing(10);
    downloadColumn->addWidget(
        secondaryLabel(QStringLiteral("quenda-") + info.version + QStringLiteral(".exe"), _downloadFace));
    _bar = new ProgressBar(_downloadFace);
    downloadColumn->addWidget(_bar);
    _percent = new QLabel(QStringLiteral("0%"), _downloadFace);
    _percent->setFont(AppFonts::text(13, QFont::Medium));
    downloadColumn->addWidget(_percent, 0, Qt::AlignRight);
    _downloadFace->hide();
    body()->addWidget(_downloadFace);

    // Button callbacks capture a QPointer, so a click arriving after destruction does nothing.
    QPointer<UpdateDialog> self(this);
    if (!info.force) {
        // Records the ignored version through settings. If that throws, a toast reports the error,
        // and the dialog closes either way.
        _ignore = addButton(QStringLiteral("忽略此版本"), false, [self] {
            if (!self)
                return;
            try {
                self->_settings.ignoreVersion(self->_info.version);
            } catch (const std::exception& e) {
                Toast::show(self, QString::fromUtf8(e.what()));
            }
            self->close();
        });
        _later = addButton(QStringLiteral("稍后再说"), false, [self] {
            if (self)
                self->close();
        });
    }
    _update = addButton(QStringLiteral("立即更新"), true, [self] {
        if (self)
            self->startUpdate();
    });
}

// lround rounds halves away from zero: 0.456 shows 46% and 0.995 shows 100%.
QString UpdateDialog::percentText() const {
    return QString::number(static_cast<int>(std::lround(_progress * 100))) + QLatin1Char('%');
}

// isHidden reads the label's own flag, so the answer holds even while the dialog itself is not on
// screen.
bool UpdateDialog::failureShown() const {
    return !_failure->isHidden();
}

// Dividers are plain widgets that draw nothing. The dialog paints their rectangles over the card,
// mapped to its own coordinates, and skips dividers that are not visible, such as the one on a
// hidden information face.
void UpdateDialog::paintEvent(QPaintEvent* event) {
    DialogCard::paintEvent(event);
    QPainter p(this);
    for (QWidget* w : findChildren<QWidget*>(QStringLiteral("divider")))
        if (w->isVisible())
            p.fillRect(QRect(w->mapTo(this, QPoint(0, 0)), w->size()),
                       AppTheme::alpha(currentTheme().scheme.outlineVariant, 0.6));
}

// Ignored while a download runs. Without in-app install (mode not inApp, or not offered by the
// service), the release page must pass the config's URL check and be opened by the opener. Only
// then does the dialog close; otherwise it stays open with the failure line.
void UpdateDialog::startUpdate() {
    if (_downloading)
        return;
    const bool inApp = _info.mode == UpdateMode::inApp && UpdateService::instance().inAppInstallOffered();
    if (!inApp) {
        const QUrl url(_info.browserUrl);
        if (!UpdateService::instance().config().isAllowedUrl(url) || !urlOpener()(url)) {
            qDebug().noquote() << "[Update] cannot open the release page:" << url.toDisplayString();
            showInformation(true);
            return;
        }
        close();
        return;
    }
    showDownloading();
    QPointer<UpdateDialog> self(this);
    // The returned task is not kept. Completion is reported only through the two callbacks, each
    // of which checks the QPointer itself.
    QCoro::Task<> running = runInstall(
        self, _info,
        [self](double fraction) {
            if (self)
                self->setProgress(fraction);
        },
        [self](bool ok) {
            if (!self)
                return;
            if (ok)
                self->close();
            else
                self->showInformation(true);
        });
    Q_UNUSED(running);
}

// Restores the pre-download state. Clearing _downloading lets startUpdate run again, so a failure
// can be retried. Buttons are null-checked because a forced update creates only the update button.
void UpdateDialog::showInformation(bool failed) {
    _downloading = false;
    setDismissible(!_info.force);
    setTitle(QStringLiteral("发现新版本 v") + _info.version);
    _downloadFace->hide();
    _infoFace->show();
    _failure->setVisible(failed);
    for (TextButton* b : {_ignore, _later, _update})
        if (b)
            b->show();
    adjustSize();
}

// Marks the card non-dismissible while downloading and restarts progress at 0 on each attempt.
void UpdateDialog::showDownloading() {
    _downloading = true;
    setDismissible(false);
    setTitle(QStringLiteral("正在下载更新..."));
    _failure->hide();
    _infoFace->hide();
    _downloadFace->show();
    for (TextButton* b : {_ignore, _later, _update})
        if (b)
            b->hide();
    setProgress(0);
    adjustSize();
}

// Clamps like the bar and emits the clamped value. The cast holds because _bar is always the
// ProgressBar made in the constructor.
void UpdateDialog::setProgress(double fraction) {
    _progress = std::clamp(fraction, 0.0, 1.0);
    static_cast<ProgressBar*>(_bar)->setValue(_progress);
    _percent->setText(percentText());
    emit progressChanged(_progress);
}

// Created without a parent and handed to DialogCard::present, with dismissal turned off for forced
// updates.
UpdateDialog* showUpdateDialog(QWidget* context, const UpdateInfo& info, SettingsProvider& settings) {
    auto* dialog = new UpdateDialog(info, settings);
    DialogCard::present(context, dialog, !info.force);
    return dialog;
}

} // namespace quenda
