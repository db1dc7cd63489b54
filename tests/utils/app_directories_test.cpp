/*
 * Checks how AppDirectories::getAppSupportDirectory picks, creates and caches its folder. A
 * QUENDA_APP_DIR value wins, its folder is made on first use, and the answer is reused while the
 * value stays the same. Without an override the folder is a "Quenda" folder next to the one Qt
 * would give the application under XDG_DATA_HOME. Each case first resolves some other folder so
 * that the cached answer cannot hide the result.
 */
#include "support/scoped_env.h"
#include "utils/app_directories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quenda;

using test::ScopedEnv;

// The wanted folder is three levels below a fresh temporary folder, so the call has to create
// every missing parent.
TEST(AppDirectories, OverrideFolderIsCreatedAndRemembered) {
    QTemporaryDir root;
    const QString wanted = root.filePath("deep/er/Quenda");
    ScopedEnv env("QUENDA_APP_DIR", wanted.toUtf8());

    const QString first = AppDirectories::getAppSupportDirectory();
    EXPECT_EQ(first, wanted);
    EXPECT_TRUE(QFileInfo(first).isDir());
    EXPECT_EQ(AppDirectories::getAppSupportDirectory(), first);

    // Remembered for the run: a later call does not touch the disk again.
    ASSERT_TRUE(QDir(first).removeRecursively());
    // The folder was deleted but the path still comes back unchanged: a second call with the same
    // override answers from the cache and does not create it again.
    EXPECT_EQ(AppDirectories::getAppSupportDirectory(), first);
    EXPECT_FALSE(QFileInfo::exists(first));

    // Another override names another folder.
    const QString other = root.filePath("other");
    // A new override value misses the cache, so this folder is resolved and created.
    ScopedEnv env2("QUENDA_APP_DIR", other.toUtf8());
    EXPECT_EQ(AppDirectories::getAppSupportDirectory(), other);
    EXPECT_TRUE(QFileInfo(other).isDir());
}

TEST(AppDirectories, PlatformFolderIsQuendaBesideTheApplicationsOwn) {
    QTemporaryDir dataHome;
    // An empty QUENDA_APP_DIR must count as no override, or the platform folder below would never
    // be reached.
    ScopedEnv noOverride("QUENDA_APP_DIR", QByteArray());
    ScopedEnv xdg("XDG_DATA_HOME", dataHome.path().toUtf8());
    const QString oldName = QCoreApplication::applicationName();
    const QString oldOrganization = QCoreApplication::organizationName();

    const struct {
        const char* organization;
        QString expected;
    } cases[] = {
        {"", dataHome.filePath("Quenda")},              // ~/.local/share/<app> -> ~/.local/share/Quenda
        {"Vendor", dataHome.filePath("Vendor/Quenda")}, // .../Vendor/App -> .../Vendor/Quenda
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.organization);
        QCoreApplication::setApplicationName("SomeApp");
        QCoreApplication::setOrganizationName(c.organization);
        {
            // Resolve another folder first, so that this case is not answered from the cache.
            QTemporaryDir elsewhere;
            ScopedEnv other("QUENDA_APP_DIR", elsewhere.path().toUtf8());
            // The inner scope ends here, so the override is gone again and the next call misses
            // the cache.
            AppDirectories::getAppSupportDirectory();
        }
        EXPECT_EQ(AppDirectories::getAppSupportDirectory(), c.expected);
        EXPECT_TRUE(QFileInfo(c.expected).isDir());
    }
    QCoreApplication::setApplicationName(oldName);
    QCoreApplication::setOrganizationName(oldOrganization);
}
