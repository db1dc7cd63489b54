/*
 * Unicode-aware trimming, and a check that a name stays a single entry inside one folder.
 */
#include "utils/text_util.h"

namespace quenda {

namespace {

bool isTrimmable(QChar c) {
    return c.isSpace() || c == QChar(0xFEFF);
}

} // namespace

QString trimUnicode(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && isTrimmable(text[begin]))
        ++begin;
    while (end > begin && isTrimmable(text[end - 1]))
        --end;
    return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

bool isPlainFileName(const QString& name) {
    // Any "..", even inside a name such as "a..b", rejects the name. Characters below 0x20 are
    // rejected as control characters.
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return false;
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

} // namespace quenda
