#include "controllers/error_classifier.h"

#include <QRegularExpression>

namespace quenda {

namespace {

bool containsAny(const QString& text, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (text.contains(QString::fromUtf8(word)))
            return true;
    return false;
}

} // namespace

ErrorType classifyError(const QString& text) {
    const QString lower = text.toLower();
    if (containsAny(lower, {"timeout", "超时", "timed out", "socketexception", "network", "connection",
                            "failed host lookup", "no address associated", "no route to host"}))
        return ErrorType::network;
    // The texts of this client's own network layer: an unknown host ("Host x not found"), a
    // connection ended by the peer, and TLS failures.
    static const QRegularExpression hostNotFound(QStringLiteral(R"(\bhost\b.*\bnot found\b)"));
    if (hostNotFound.match(lower).hasMatch() ||
        containsAny(lower, {"remote host closed", "connection reset", "ssl handshake", "tls handshake",
                            "ssl error", "ssl routines", "certificate", "unknown host",
                            "name or service not known", "temporary failure in name resolution"}))
        return ErrorType::network;
    // The same texts as the toolkit words them in the app's Chinese ("连接被拒绝", "主机未找到",
    // "网络无法访问", "SSL 握手失败"...): the words for connection, host, network and handshake.
    if (containsAny(lower, {"连接", "主机", "网络", "握手"}))
        return ErrorType::network;

    static const QRegularExpression serverStatus(QStringLiteral(R"(\b(500|502|503|504)\b)"));
    if (serverStatus.match(lower).hasMatch() ||
        containsAny(lower, {"server error", "service unavailable", "bad gateway"}))
        return ErrorType::serverError;

    static const QRegularExpression apiStatus(QStringLiteral(R"(\b(400|401|403|404|429)\b)"));
    if (apiStatus.match(lower).hasMatch() ||
        containsAny(lower, {"insufficient", "quota", "invalid", "unauthorized", "forbidden", "api key",
                            "api_key", "model not found", "model_not_found", "rate limit", "billing"}))
        return ErrorType::apiError;
    return ErrorType::unknown;
}

} // namespace quenda
