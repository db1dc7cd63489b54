// The update check, the automatic schedule and the installer download against a local update
// service on 127.0.0.1.

#include "controllers/settings_provider.h"
#include "support/scoped_env.h"
#include "support/update_server.h"
#include "updater/update_manager.h"
#include "updater/update_service.h"
#include "utils/config_crypto.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

namespace quenda::test {
namespace {

// Both keys are 32 bytes, as ConfigCrypto requires. They differ so the token test can show that
// only kTokenKey opens the token.
const QByteArray kTokenKey = "update-token-key-0123456789abcd!";
const QByteArray kSettingsKey = "quenda-test-key-0123456789abcdef";

TEST(UpdateVersions, OnlyTheFirstThreeNumbersDecide) {
    // Versions compare as numbers, part by part, over the first three parts. So 1.2.10 beats
    // 1.2.9, a missing third part counts as lower, a fourth part is ignored, "x" ranks below 1,
    // and an empty local version loses to 0.0.1.
    const struct {
        const char* local;
        const char* remote;
        bool newer;
    } cases[] = {
        {"1.2.10", "1.2.9", false}, {"1.2", "1.2.1", true},     {"1.2.3.4", "1.2.3.9", false},
        {"1.2.3", "1.2.3", false},  {"0.9.9", "1.0.0", true},   {"2.0.0", "1.99.99", false},
        {"1.2.x", "1.2.1", true},   {"1.10.0", "1.9.0", false}, {"", "0.0.1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateService::isNewer(QString::fromLatin1(c.local), QString::fromLatin1(c.remote)),
                  c.newer)
            << c.local << " -> " << c.remote;
}

TEST(UpdateSchedule, AutomaticCheckAfterThirtyWholeDays) {
    const QDateTime now(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);
    // A check is due with no record, or once the last check is 30 whole days back. 29 days 23
    // hours is not due, and a last time in the future is never due.
    const struct {
        std::optional<QDateTime> last;
        bool due;
    } cases[] = {
        {std::nullopt, true},     {now.addDays(-30).addSecs(3600), false}, // 29 days 23 hours
        {now.addDays(-30), true}, {now.addDays(-400), true},
        {now.addDays(-1), false}, {now.addDays(3), false}, // a clock that went back
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateManager::isCheckDue(c.last, now), c.due)
            << (c.last ? c.last->toString().toStdString() : "none");
}

TEST(UpdateInfoJson, ReadsTheAnswerWithDefaults) {
    // update_mode 1 maps to browser and the SHA-256 is lowercased ("AB" becomes "ab").
    const UpdateInfo full =
        UpdateInfo::fromJson(Json::parse(R"({"version":"1.3.0","release_date":"2026-12-01",
        "release_notes":"Fixes","update_mode":1,"force":true,"browser_url":"https://example.com/r",
        "download":{"windows":"https://example.com/q.exe","windows_sha256":"AB"}})"));
    EXPECT_EQ(full.version, "1.3.0");
    EXPECT_EQ(full.mode, UpdateMode::browser);
    EXPECT_TRUE(full.force);
    EXPECT_EQ(full.windowsDownloadUrl, "https://example.com/q.exe");
    EXPECT_EQ(full.windowsSha256, "ab");
    // Without "download", with a mode other than 1 and with members of the wrong type.
    const UpdateInfo sparse = UpdateInfo::fromJson(
        Json::parse(R"({"version":"2.0.0","update_mode":2,"force":"yes","release_notes":5})"));
    EXPECT_EQ(sparse.mode, UpdateMode::inApp);
    EXPECT_FALSE(sparse.force);
    EXPECT_TRUE(sparse.windowsDownloadUrl.isEmpty());
    EXPECT_TRUE(sparse.releaseNotes.isEmpty());
    EXPECT_EQ(UpdateInfo::fromJson(Json::array()), UpdateInfo());
}

TEST(UpdateConfigRules, HttpsOnlyWithLoopbackHttpWhenAllowed) {
    UpdateConfig strict;
    UpdateConfig loopback;
    loopback.allowLoopbackHttp = true;
    const struct {
        const char* url;
        bool strict;
        bool loopback;
    } cases[] = {
        {"https://updates.example.com/v1/checkUpdate", true, true},
        {"http://127.0.0.1:8080/v1/checkUpdate", false, true},
        {"http://localhost:8080/", false, false},
        {"http://updates.example.com/", false, false},
        {"ftp://updates.example.com/", false, false},
        {"https://user:pw@updates.example.com/", false, false},
        {"https:///nohost", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(strict.isAllowedUrl(url), c.strict) << c.url;
        EXPECT_EQ(loopback.isAllowedUrl(url), c.loopback) << c.url;
    }
}

TEST(UpdateConfigRules, ReadFromTheApplicationFolder) {
    QTemporaryDir dir;
    EXPECT_FALSE(UpdateConfig::load(dir.path()).isConfigured()); // no file: no service
    QFile file(QDir(dir.path()).filePath(QStringLiteral("update_config.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        R"({"service_url": " https://u.example.com ", "token_key": "k", "allow_loopback_http": true})");
    file.close();
    const UpdateConfig config = UpdateConfig::load(dir.path());
    EXPECT_EQ(config.serviceUrl, "https://u.example.com");
    EXPECT_EQ(config.tokenKey, "k");
    EXPECT_TRUE(config.allowLoopbackHttp);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{not json");
    file.close();
    // A file that does not parse leaves the config unconfigured, just as a missing file does.
    EXPECT_FALSE(UpdateConfig::load(dir.path()).isConfigured());
}

// The failure text of a download or installation, "" when it succeeded.
QCoro::Task<QString> failureOf(QCoro::Task<> work) {
    try {
        // An exception thrown inside the awaited task surfaces here, and its what() text becomes
        // the result.
        co_await std::move(work);
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

QCoro::Task<> downloadOnly(UpdateInfo info) {
    // An empty progress callback is passed. The file is removed on success so the download leaves
    // nothing in TMPDIR.
    const QString path = co_await UpdateService::instance().downloadInstaller(info, {});
    QFile::remove(path);
}

QString downloadFailure(const UpdateInfo& info) {
    // waitFor blocks until the coroutine finishes. The result is empty on success and the error
    // text otherwise.
    return QCoro::waitFor(failureOf(downloadOnly(info)));
}

// UpdateService is a single shared instance, so every test points it at this fixture's server and
// clears its config afterwards.
class UpdateServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        UpdateConfig config;
        config.serviceUrl = server.baseUrl();
        config.tokenKey = kTokenKey;
        config.allowLoopbackHttp = true;
        service().setConfig(config);
        service().setLocalVersion(QStringLiteral("1.2.0"));
        service().setInAppInstallOffered(std::nullopt);
    }
    // Resetting to an empty config keeps the configuration of one test from leaking into the next.
    void TearDown() override { service().setConfig(UpdateConfig()); }

    static UpdateService& service() { return UpdateService::instance(); }

    UpdateCheckResult check(bool manual, QStringList ignored = {}) {
        // The fixed date and id are traced in the token test: the id loses its dashes and keeps 7
        // characters, "1a2b3c4", and idate is the date part "2026-01-02".
        return QCoro::waitFor(service().checkForUpdate(QStringLiteral("2026-01-02T03:04:05Z"), ignored,
                                                       QStringLiteral("1a2b-3c4d-5e6f-7a8b"), manual));
    }

    std::string release(const std::string& version, const std::string& extra = "") {
        // For release("1.3.0") the answer is {"version":"1.3.0","release_notes":"notes"}. Any
        // extra must begin with a comma to add a member.
        return R"({"version":")" + version + R"(","release_notes":"notes")" + extra + "}";
    }

    UpdateServer server;
};

TEST_F(UpdateServiceTest, CheckSendsVersionAndATokenUnderItsOwnKey) {
    server.setCheckAnswer(200, release("1.3.0"));
    EXPECT_EQ(check(true), UpdateCheckResult::available);
    ASSERT_EQ(server.checkBodies().size(), 1u);
    const Json body = Json::parse(server.checkBodies()[0]);
    EXPECT_EQ(body["version"], "1.2.0");
    // os must name a platform, while os_version only has to be present.
    EXPECT_FALSE(body["os"].get<std::string>().empty());
    EXPECT_TRUE(body.contains("os_version"));
    const QString token = toQ(body["token"].get<std::string>());
    // The token is ConfigCrypto ciphertext under the token key, wrapping a JSON object.
    const Json inner = Json::parse(ConfigCrypto(kTokenKey).decrypt(token).toStdString());
    EXPECT_EQ(inner["iid"], "1a2b3c4");
    EXPECT_EQ(inner["idate"], "2026-01-02");
    // ts is the send time in seconds, and 60 s of slack covers the time between request and
    // assertion.
    EXPECT_NEAR(static_cast<double>(inner["ts"].get<qint64>()),
                static_cast<double>(QDateTime::currentSecsSinceEpoch()), 60);
    // The settings key cannot read it.
    EXPECT_THROW(ConfigCrypto(kSettingsKey).decrypt(token), ConfigCryptoError);
    // A successful check keeps the parsed answer for later use as lastInfo().
    ASSERT_TRUE(service().lastInfo());
    EXPECT_EQ(service().lastInfo()->version, "1.3.0");
}

TEST_F(UpdateServiceTest, OutcomesOfACheck) {
    const struct {
        int status;
        std::string body;
        bool manual;
        QStringList ignored;
        UpdateCheckResult result;
    } cases[] = {
        {200, release("1.2.0"), true, {}, UpdateCheckResult::upToDate},
        {200, release("1.1.9"), false, {}, UpdateCheckResult::upToDate},
        {500, release("9.0.0"), true, {}, UpdateCheckResult::error},
        {200, "not json", true, {}, UpdateCheckResult::error},
        {200, R"({"version":""})", true, {}, UpdateCheckResult::error},
        {200, release("1.3.0"), false, {QStringLiteral("1.3.0")}, UpdateCheckResult::ignored},
        {200, release("1.3.0"), true, {QStringLiteral("1.3.0")}, UpdateCheckResult::available},
    };
    for (const auto& c : cases) {
        server.setCheckAnswer(c.status, c.body);
        EXPECT_EQ(check(c.manual, c.ignored), c.result) << c.status << " " << c.body;
    }
}

TEST_F(UpdateServiceTest, NoRequestLeavesWithoutAnAllowedServiceAndKey) {
    const struct {
        QString url;
        QByteArray key;
        bool loopback;
    } cases[] = {
        {QString(), kTokenKey, true},          // no address: nothing is asked
        {server.baseUrl(), kTokenKey, false},  // plain http without the loopback setting
        {server.baseUrl(), "short-key", true}, // no usable token key
    };
    for (const auto& c : cases) {
        UpdateConfig config;
        config.serviceUrl = c.url;
        config.tokenKey = c.key;
        config.allowLoopbackHttp = c.loopback;
        service().setConfig(config);
        EXPECT_EQ(check(true), UpdateCheckResult::error);
    }
    // No request body reached the server for any of the three configs.
    EXPECT_TRUE(server.checkBodies().empty());
}

TEST_F(UpdateServiceTest, DownloadReportsProgressAndKeepsAPrivateVerifiedFile) {
    QTemporaryDir temp;
    // Redirecting TMPDIR puts the downloaded file inside temp, where its location can be checked
    // and it is removed with the folder.
    ScopedEnv tmp("TMPDIR", temp.path().toUtf8());
    const std::string bytes(64 * 1024, 'x');
    const QString sha = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex());
    for (const bool announce : {true, false}) {
        // announce decides whether the server announces the length. Without a length no fraction
        // can be computed.
        server.setInstaller(bytes, announce);
        UpdateInfo info;
        info.version = QStringLiteral("1.3.0");
        info.windowsDownloadUrl = server.baseUrl() + QStringLiteral("/installer.exe");
        info.windowsSha256 = sha;
        std::vector<double> progress;
        const QString path =
            QCoro::waitFor(service().downloadInstaller(info, [&](double f) { progress.push_back(f); }));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(file.readAll().size(), static_cast<qsizetype>(bytes.size()));
        EXPECT_TRUE(path.startsWith(temp.path()));
        // The file may not be readable by group or others nor writable by others.
        EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                  0);
        if (announce) {
            ASSERT_GE(progress.size(), 2u);
            EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
            // With a length, progress rises step by step and ends at exactly 1.0.
            EXPECT_DOUBLE_EQ(progress.back(), 1.0);
        } else {
            EXPECT_TRUE(progress.empty()); // no length announced: the fraction stays at 0
        }
        QFile::remove(path);
    }
}

TEST_F(UpdateServiceTest, InstallerIsRefusedUnlessItsHashAndAddressCheckOut) {
    QTemporaryDir temp;
    ScopedEnv tmp("TMPDIR", temp.path().toUtf8());
    server.setInstaller("MZ not the announced program", true);
    UpdateInfo info;
    info.version = QStringLiteral("1.3.0");
    info.windowsDownloadUrl = server.baseUrl() + QStringLiteral("/installer.exe");
    // A hash of 64 zeros cannot match the served bytes, so the file is fetched once and then
    // refused with this exact message.
    info.windowsSha256 = QString(64, QLatin1Char('0'));
    EXPECT_EQ(downloadFailure(info), QStringLiteral("the installer does not match its SHA-256"));
    EXPECT_EQ(server.downloads(), 1);

    UpdateInfo noHash = info;
    noHash.windowsSha256.clear();
    EXPECT_FALSE(downloadFailure(noHash).isEmpty());
    UpdateInfo noUrl = info;
    noUrl.windowsDownloadUrl.clear(); // an answer without "download"
    EXPECT_FALSE(downloadFailure(noUrl).isEmpty());
    UpdateInfo plainHttp = info;
    plainHttp.windowsDownloadUrl = QStringLiteral("http://example.com/installer.exe");
    EXPECT_FALSE(downloadFailure(plainHttp).isEmpty());
    // A missing hash, a missing URL or a plain-http URL is refused before any request, so the
    // server's count stays at 1.
    EXPECT_EQ(server.downloads(), 1); // none of these fetched anything
    // The refused download after the hash mismatch deleted its file.
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::Files).isEmpty()) << "a refused download left its file";
}

#ifndef Q_OS_WIN
TEST_F(UpdateServiceTest, WithoutSignatureVerificationNothingRuns) {
    QTemporaryDir temp;
    ScopedEnv tmp("TMPDIR", temp.path().toUtf8());
    // A program that would leave a mark if it were started.
    const QString mark = QDir(temp.path()).filePath(QStringLiteral("ran"));
    // The script touches mark if it is ever executed, and its real hash lets it pass the hash
    // check.
    const std::string script = "#!/bin/sh\ntouch '" + mark.toStdString() + "'\n";
    server.setInstaller(script, true);
    UpdateInfo info;
    info.version = QStringLiteral("1.3.0");
    info.windowsDownloadUrl = server.baseUrl() + QStringLiteral("/installer.exe");
    info.windowsSha256 = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(script), QCryptographicHash::Sha256).toHex());
    EXPECT_FALSE(service().inAppInstallOffered());
    // The hash passes, so the refusal must come from the signature step, and its text names it.
    EXPECT_TRUE(QCoro::waitFor(failureOf(service().downloadAndInstall(info, {})))
                    .contains(QStringLiteral("signature")));
    EXPECT_FALSE(QFile::exists(mark));
    // The script never ran and its downloaded file was removed.
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::Files).isEmpty());
}
#endif

TEST_F(UpdateServiceTest, AutomaticCheckRecordsItsTimeAndShowsANewerRelease) {
    QTemporaryDir folder;
    auto settings = SettingsProvider::create(folder.path(), ConfigCrypto(kSettingsKey));
    std::vector<QString> shown;
    UpdateManager& manager = UpdateManager::instance();

    // Not configured: nothing is scheduled.
    service().setConfig(UpdateConfig());
    // Without a configured service, init schedules nothing.
    manager.init(
        settings.get(), [&](const UpdateInfo& info) { shown.push_back(info.version); }, 10);
    EXPECT_FALSE(manager.isScheduled());
    // SetUp is called again to restore the loopback configuration that the earlier step cleared.
    SetUp();

    // Checked recently: nothing is scheduled.
    settings->setLastUpdateCheckAt(QDateTime::currentDateTimeUtc().addDays(-3));
    // A check 3 days ago is not due, so nothing is scheduled.
    manager.init(
        settings.get(), [&](const UpdateInfo& info) { shown.push_back(info.version); }, 10);
    EXPECT_FALSE(manager.isScheduled());

    // Due: one check; an ignored release is not shown, the time is recorded all the same.
    settings->setLastUpdateCheckAt(QDateTime::currentDateTimeUtc().addDays(-31));
    settings->ignoreVersion(QStringLiteral("1.3.0"));
    // The scheduled check is far off, so only the checks this test runs itself reach the server.
    server.setCheckAnswer(200, release("1.3.0"));
    manager.init(
        settings.get(), [&](const UpdateInfo& info) { shown.push_back(info.version); }, 600000);
    EXPECT_TRUE(manager.isScheduled());
    // _runAutoCheck is called directly instead of waiting for the timer.
    const UpdateCheckResult first = QCoro::waitFor(manager._runAutoCheck());
    EXPECT_EQ(first, UpdateCheckResult::ignored);
    EXPECT_TRUE(shown.empty());
    ASSERT_TRUE(settings->lastUpdateCheckAt());
    // Even an ignored result records the check time, to within 60 s of now.
    EXPECT_LT(settings->lastUpdateCheckAt()->secsTo(QDateTime::currentDateTimeUtc()), 60);

    server.setCheckAnswer(200, release("1.4.0"));
    EXPECT_EQ(QCoro::waitFor(manager._runAutoCheck()), UpdateCheckResult::available);
    // 1.4.0 is not ignored, so it is passed to the callback exactly once.
    EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("1.4.0")});
    server.setCheckAnswer(503, "");
    // HTTP 503 gives an error and shows nothing, so shown still holds only 1.4.0.
    EXPECT_EQ(QCoro::waitFor(manager._runAutoCheck()), UpdateCheckResult::error);
    // The shared manager is given no settings pointer, because settings is freed when this test
    // ends.
    manager.init(nullptr, {}, 10);
}

} // namespace
} // namespace quenda::test
