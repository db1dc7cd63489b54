#pragma once

// A real workspace in a temporary folder, a private home folder (for the personal skills folder)
// and a ToolService on it; calls go through executeTool and come back as parsed JSON.

#include "services/tool_service.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <memory>

namespace quenda::test {

class ToolWorkspace : public ::testing::Test {
protected:
    ToolWorkspace()
        : _home(root.path().toUtf8() + "/home"), homeEnv("HOME", _home),
          workspace(root.path() + QStringLiteral("/ws")) {
        QDir().mkpath(workspace);
        QDir().mkpath(QString::fromUtf8(_home));
        service = std::make_unique<ToolService>(workspace);
    }

    QString home() const { return QString::fromUtf8(_home); }
    QString skills() const { return home() + QStringLiteral("/.quenda/skills"); }
    QString ws(const QString& relative) const { return workspace + QLatin1Char('/') + relative; }

    // Writes a file (creating its folders); `at` is relative to the workspace unless absolute.
    void write(const QString& at, const QByteArray& bytes) const {
        const QString path = QDir::isAbsolutePath(at) ? at : ws(at);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }
    QByteArray read(const QString& at) const {
        QFile file(QDir::isAbsolutePath(at) ? at : ws(at));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void mkdir(const QString& at) const { QDir().mkpath(QDir::isAbsolutePath(at) ? at : ws(at)); }
    // A symbolic link at `at` (workspace-relative) pointing to `target` (as given).
    void link(const QString& target, const QString& at) const {
        ASSERT_TRUE(QFile::link(target, ws(at))) << at.toStdString();
    }

    Json call(const QString& name, const Json& arguments) {
        const QString text = QCoro::waitFor(service->executeTool(name, arguments));
        Json parsed = Json::parse(text.toStdString(), nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << text.toStdString();
        return parsed;
    }
    QString error(const QString& name, const Json& arguments) {
        const Json result = call(name, arguments);
        EXPECT_EQ(result.value("success", true), false) << result.dump();
        return QString::fromStdString(result.value("error", std::string()));
    }

    QTemporaryDir root;

private:
    QByteArray _home;
    ScopedEnv homeEnv;

protected:
    QString workspace;
    std::unique_ptr<ToolService> service;
};

} // namespace quenda::test
