#pragma once

// The automatic update check: at start-up, when the last check is 30 or more whole days ago (or
// there was none) and an update service is configured, one check runs 5 seconds later. Its time
// is recorded whatever the result; a newer release is handed to the function that shows it.

#include "updater/update_models.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace quenda {

class SettingsProvider;

class UpdateManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 5000;

    static UpdateManager& instance();

    // `show` receives an available release (the application checks that a page is shown).
    void init(SettingsProvider* settings, std::function<void(const UpdateInfo&)> show,
              int delayMs = kDelayMs);
    bool isScheduled() const { return _timer.isActive(); }

    // No check yet, or the last one more than 29 whole days before `now`.
    static bool isCheckDue(const std::optional<QDateTime>& lastCheck, const QDateTime& now);

    QCoro::Task<UpdateCheckResult> _runAutoCheck();

signals:
    void autoCheckFinished(UpdateCheckResult result);

private:
    UpdateManager() = default;

    QPointer<SettingsProvider> _settings;
    std::function<void(const UpdateInfo&)> _show;
    QTimer _timer;
};

} // namespace quenda
