#pragma once

// Reads the server-sent events of an MCP answer piece by piece: every complete event named
// "message" whose data is a JSON object becomes one message.

#include "utils/json_text.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace quenda {

class McpEventStreamReader {
public:
    // Feeds the next piece of the body; returns the messages it completed, in order.
    QList<Json> feed(const QByteArray& piece);

private:
    void line(QByteArray text, QList<Json>& out);

    QByteArray _tail;
    QString _event = QStringLiteral("message");
    QStringList _data;
};

} // namespace quenda
