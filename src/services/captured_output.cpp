#include "services/captured_output.h"

namespace quenda {

void CapturedOutput::append(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    const QString chunk = _decoder.decode(bytes);
    _total += chunk.size();
    if (chunk.isEmpty())
        return;
    if (_truncated) {
        return; // the buffer is closed once something was dropped
    }
    const qsizetype room = kLimit - _text.size();
    if (chunk.size() <= room) {
        _text.append(chunk);
        return;
    }
    qsizetype cut = room;
    // Never keep half of a surrogate pair.
    if (cut > 0 && chunk.at(cut - 1).isHighSurrogate())
        --cut;
    _text.append(QStringView(chunk).left(cut));
    _truncated = true;
}

} // namespace quenda
