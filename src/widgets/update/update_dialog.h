#pragma once

// The dialog that offers a newer release. Information face: version, date, notes, the failure
// line of an earlier attempt, and "忽略此版本" / "稍后再说" (unless the release is forced) and
// "立即更新". Downloading face: the file name, a 6-pixel progress bar and the percentage.
//
// "立即更新" opens the release's https page in the browser for releases of the browser mode, and
// wherever this system cannot verify and run an installer (everywhere but Windows); otherwise it
// downloads, verifies and runs the installer.

#include "updater/update_models.h"
#include "widgets/dialogs/dialog_card.h"

#include <QUrl>

#include <functional>

class QLabel;

namespace quenda {

class SettingsProvider;
class TextButton;

class UpdateDialog : public DialogCard {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    UpdateDialog(const UpdateInfo& info, SettingsProvider& settings, QWidget* parent = nullptr);

    bool isDownloading() const { return _downloading; }
    double progress() const { return _progress; }
    QString percentText() const;
    bool failureShown() const;
    TextButton* ignoreButton() const { return _ignore; }
    TextButton* laterButton() const { return _later; }
    TextButton* updateButton() const { return _update; }

    void startUpdate();
    // How a web page is opened (tests watch it); the system browser by default.
    static void setUrlOpener(std::function<bool(const QUrl&)> opener);

signals:
    void progressChanged(double fraction);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void showInformation(bool failed);
    void showDownloading();
    void setProgress(double fraction);

    UpdateInfo _info;
    SettingsProvider& _settings;
    bool _downloading = false;
    double _progress = 0;
    QWidget* _infoFace;
    QWidget* _downloadFace;
    QLabel* _failure;
    QLabel* _percent;
    QWidget* _bar;
    TextButton* _ignore = nullptr;
    TextButton* _later = nullptr;
    TextButton* _update;
};

// Shows the dialog over the page that holds `context` (dismissible by a click outside unless the
// release is forced).
UpdateDialog* showUpdateDialog(QWidget* context, const UpdateInfo& info, SettingsProvider& settings);

} // namespace quenda
