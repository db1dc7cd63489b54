#pragma once

// Readable, CTest-safe names for table-driven cases: the source's letters and digits plus a short
// hash that keeps sources differing only in symbols apart.

#include <QHashFunctions>
#include <QString>

#include <ostream>

namespace quenda::test {

inline std::string caseName(const char* source) {
    const QString text = QString::fromUtf8(source);
    QString name;
    for (QChar c : text) {
        if (c.unicode() < 128 && c.isLetterOrNumber())
            name += c;
        else if (!name.endsWith(QLatin1Char('_')))
            name += QLatin1Char('_');
        if (name.size() >= 32)
            break;
    }
    return QStringLiteral("%1_%2").arg(name).arg(qHash(text) % 0xFFFF, 4, 16, QLatin1Char('0')).toStdString();
}

} // namespace quenda::test
