/*
 * Splits a server-sent event stream into lines, even when a line is cut across pieces, and gathers
 * each event's data lines. feed buffers the unfinished tail and passes each complete line to line.
 * The event name and the collected data persist between calls, so one event may span many pieces.
 */
#include "mcp/event_stream_reader.h"

namespace quenda {

QList<Json> McpEventStreamReader::feed(const QByteArray& piece) {
    QList<Json> out;
    _tail.append(piece);
    qsizetype start = 0;
    while (true) {
        const qsizetype end = _tail.indexOf('\n', start);
        if (end < 0)
            break;
        QByteArray text = _tail.mid(start, end - start);
        if (text.endsWith('\r'))
            text.chop(1);
        line(std::move(text), out);
        start = end + 1;
    }
    // Removes only the consumed lines; a trailing partial line waits here for the next piece.
    _tail.remove(0, start);
    return out;
}

void McpEventStreamReader::line(QByteArray text, QList<Json>& out) {
    if (text.startsWith("event:")) {
        _event = QString::fromUtf8(text.mid(6)).trimmed();
        return;
    }
    if (text.startsWith("data:")) {
        _data << QString::fromUtf8(text.mid(5)).trimmed();
        return;
    }
    // A blank line ends an event only when data lines were collected; the name resets to "message"
    // afterwards.
    if (!text.isEmpty() || _data.isEmpty())
        return; // comments, other fields, blank lines between events
    if (_event == QLatin1String("message")) {
        const Json message = parseJsonLenient(_data.join(QLatin1Char('\n')).toUtf8());
        if (!message.is_discarded() && message.is_object())
            out.append(message);
    }
    _data.clear();
    _event = QStringLiteral("message");
}

} // namespace quenda
