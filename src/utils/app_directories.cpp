#include "utils/app_directories.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <stdexcept>

namespace quenda {

namespace {

constexpr char kOverrideVariable[] = "QUENDA_APP_DIR";

QString platformFolder() {
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (support.isEmpty()) throw std::runtime_error("cannot determine the per-user application folder");
    return QDir::cleanPath(QFileInfo(support).absolutePath() + QStringLiteral("/Quenda"));
}

// The folder found for one value of the override ("" when unset), so that a run whose override
// changes (the tests) gets the folder it names while the app resolves its folder only once.
struct Cache {
    QMutex mutex;
    bool resolved = false;
    QString overrideValue;
    QString folder;
};

Cache& cache() {
    static Cache instance;
    return instance;
}

} // namespace

QString AppDirectories::getAppSupportDirectory() {
    const QString overrideValue = qEnvironmentVariable(kOverrideVariable);
    Cache& c = cache();
    QMutexLocker lock(&c.mutex);
    if (c.resolved && c.overrideValue == overrideValue) return c.folder;

    const QString folder =
        overrideValue.isEmpty() ? platformFolder() : QDir::cleanPath(QDir(overrideValue).absolutePath());
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the application folder " + folder.toStdString());
    c.resolved = true;
    c.overrideValue = overrideValue;
    c.folder = folder;
    return folder;
}

} // namespace quenda
