// Failure texts, the fixed ones and those this client's network layer really produces, and
// their classes.
#include "controllers/chat_provider.h"
#include "llm/llm_client.h"
#include "support/sse_server.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTranslator>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

using namespace quenda;
using namespace quenda::test;
using namespace std::chrono_literals;

TEST(ClassifyError, FixedTexts) {
    struct Case {
        const char* text;
        ErrorType type;
    } cases[] = {
        {"请求超时", ErrorType::network},
        {"Connection timeout while waiting for HTTP 503", ErrorType::network}, // network is tested first
        {"SocketException: Failed host lookup: 'api.x.com'", ErrorType::network},
        {"No route to host", ErrorType::network},
        {"HTTP 500: oops", ErrorType::serverError},
        {"HTTP 502: Bad Gateway", ErrorType::serverError},
        {"The service unavailable right now", ErrorType::serverError},
        {"HTTP 5000: x", ErrorType::unknown}, // whole numbers only
        {"HTTP 401: Unauthorized", ErrorType::apiError},
        {"HTTP 404: model_not_found", ErrorType::apiError},
        {"insufficient_quota", ErrorType::apiError},
        {"Invalid API Key", ErrorType::apiError},
        {"Rate limit reached", ErrorType::apiError},
        {"SSE 解析失败次数过多，请稍后重试", ErrorType::unknown},
        {"", ErrorType::unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatProvider::_classifyError(c.text), c.type) << c.text;
}

namespace {

QString failureOf(const QString& baseUrl, std::chrono::milliseconds timeout = 120s) {
    LLMConfig config = LLMConfig::make("k", baseUrl, "m", ApiProvider::proxy);
    config.timeout = timeout;
    LLMClient client(config);
    auto task = [](LLMClient& c) -> QCoro::Task<QString> {
        QString message;
        auto stream = c.chat({ChatMessage(MessageRole::user, "x")}, nullptr, "");
        QCORO_FOREACH(StreamEvent & e, stream) {
            if (e.type == StreamEventType::error)
                message = e.message;
        }
        co_return message;
    }(client);
    return QCoro::waitFor(task);
}

} // namespace

TEST(ClassifyError, RealNetworkFailuresAreNetworkErrors) {
    // Refused: a port nobody listens on.
    quint16 closedPort;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    // Reset: a server that accepts and drops the connection without answering.
    QTcpServer dropper;
    ASSERT_TRUE(dropper.listen(QHostAddress::LocalHost));
    QObject::connect(&dropper, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = dropper.nextPendingConnection()) {
#ifdef Q_OS_UNIX
            // A zero linger time makes close() send a reset instead of an orderly end.
            linger noLinger{1, 0};
            ::setsockopt(static_cast<int>(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger,
                         sizeof noLinger);
#endif
            s->abort();
            s->deleteLater();
        }
    });
    // TLS failure: https to a plain HTTP server.
    SseServer plain;
    const QString plainPort = plain.baseUrl().section(':', -1);
    // Time-out: a server that never sends a head, with a short limit.
    SseServer silent;
    ScriptedResponse never;
    never.neverAnswer = true;
    silent.enqueue(never);

    struct Case {
        QString name;
        QString message;
    };
    std::vector<Case> cases = {
        {"refused", failureOf(QStringLiteral("http://127.0.0.1:%1").arg(closedPort))},
        {"unknown host", failureOf("http://quenda-no-such-host.invalid")},
        {"reset", failureOf(QStringLiteral("http://127.0.0.1:%1").arg(dropper.serverPort()))},
        {"timeout", failureOf(silent.baseUrl(), 300ms)},
    };
    if (QSslSocket::supportsSsl())
        cases.push_back({"tls", failureOf("https://127.0.0.1:" + plainPort)});
    else
        ADD_FAILURE() << "this Qt has no TLS support";
    for (const Case& c : cases) {
        EXPECT_FALSE(c.message.isEmpty()) << c.name.toStdString();
        EXPECT_EQ(ChatProvider::_classifyError(c.message), ErrorType::network)
            << c.name.toStdString() << ": " << c.message.toStdString();
    }

    // The app runs with the toolkit's Chinese texts: the same failures, worded in Chinese, are
    // network errors too (a refused connection used to show as an unknown failure).
    QTranslator chinese;
    ASSERT_TRUE(chinese.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                             QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        << "the toolkit's Chinese texts are missing (run scripts/deps.sh test)";
    QCoreApplication::installTranslator(&chinese);
    std::vector<Case> translated = {
        {"refused", failureOf(QStringLiteral("http://127.0.0.1:%1").arg(closedPort))},
        {"unknown host", failureOf("http://quenda-no-such-host.invalid")},
        {"reset", failureOf(QStringLiteral("http://127.0.0.1:%1").arg(dropper.serverPort()))},
    };
    if (QSslSocket::supportsSsl())
        translated.push_back({"tls", failureOf("https://127.0.0.1:" + plainPort)});
    QCoreApplication::removeTranslator(&chinese);
    EXPECT_EQ(translated[0].message, QStringLiteral("请求失败: 连接被拒绝"));
    for (const Case& c : translated)
        EXPECT_EQ(ChatProvider::_classifyError(c.message), ErrorType::network)
            << c.name.toStdString() << ": " << c.message.toStdString();
}
