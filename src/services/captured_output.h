#pragma once

// One output stream of a command: decoded as it arrives, kept up to a number of characters, the
// rest counted but dropped.

#include <QString>
#include <QStringDecoder>

namespace quenda {

class CapturedOutput {
public:
    // Characters (UTF-16 code units) kept of each stream.
    static constexpr qsizetype kLimit = 102400;

    explicit CapturedOutput(QStringDecoder decoder) : _decoder(std::move(decoder)) {}

    // Decodes one chunk (a character split across chunks is decoded when its end arrives) and
    // keeps what fits.
    void append(const QByteArray& bytes);

    const QString& text() const { return _text; }
    // Characters received, kept or not.
    qint64 total() const { return _total; }
    // Something was dropped.
    bool truncated() const { return _truncated; }

private:
    QStringDecoder _decoder;
    QString _text;
    qint64 _total = 0;
    bool _truncated = false;
};

} // namespace quenda
