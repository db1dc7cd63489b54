/*
 * Schedules one delayed update check at start-up when a service is configured and the last check
 * is due: init arms a single-shot timer whose timeout starts _runAutoCheck, which asks
 * UpdateService, records the check time, passes an available release to the display callback and
 * emits autoCheckFinished.
 */
#include "updater/update_manager.h"

#include "controllers/settings_provider.h"
#include "updater/update_service.h"

#include <QDebug>

namespace quenda {

UpdateManager& UpdateManager::instance() {
    static UpdateManager manager;
    return manager;
}

bool UpdateManager::isCheckDue(const std::optional<QDateTime>& lastCheck, const QDateTime& now) {
    if (!lastCheck || !lastCheck->isValid())
        return true;
    const qint64 seconds = lastCheck->secsTo(now);
    // Truncated whole days: 29 days 23 hours gives 29 and is not due, 30 days is due, and a last
    // check in the future gives a negative count and is not due.
    return seconds / 86400 > 29;
}

void UpdateManager::init(SettingsProvider* settings, std::function<void(const UpdateInfo&)> show,
                         int delayMs) {
    _settings = settings;
    _show = std::move(show);
    // Stopped first so that a repeated init cancels a pending check even when it returns early
    // below.
    _timer.stop();
    if (!settings || !UpdateService::instance().config().isConfigured())
        return; // no service: no request goes anywhere
    if (!isCheckDue(settings->lastUpdateCheckAt(), QDateTime::currentDateTimeUtc()))
        return;
    _timer.setSingleShot(true);
    _timer.setInterval(delayMs);
    // Drops an earlier init's handler so that one timeout starts one check.
    _timer.disconnect();
    connect(&_timer, &QTimer::timeout, this, [this] {
        QCoro::Task<UpdateCheckResult> running = _runAutoCheck();
        Q_UNUSED(running);
    });
    _timer.start();
}

QCoro::Task<UpdateCheckResult> UpdateManager::_runAutoCheck() {
    QPointer<SettingsProvider> settings = _settings;
    if (!settings)
        co_return UpdateCheckResult::error;
    UpdateService& service = UpdateService::instance();
    const UpdateCheckResult result = co_await service.checkForUpdate(
        settings->firstInstallAt(), settings->ignoredVersions(), settings->installId(), false);
    // Tested again after the await, since the settings may have been deleted meanwhile.
    if (settings) {
        try {
            settings->setLastUpdateCheckAt(QDateTime::currentDateTimeUtc());
        } catch (const std::exception& e) {
            qDebug().noquote() << "[Update] cannot record the check:" << e.what();
        }
    }
    if (result == UpdateCheckResult::available && _show && service.lastInfo())
        _show(*service.lastInfo());
    emit autoCheckFinished(result);
    co_return result;
}

} // namespace quenda
