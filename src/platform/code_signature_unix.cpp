/*
 * On builds other than Windows, both checks refuse unconditionally, so a downloaded installer is
 * never verified or run.
 */
#ifndef _WIN32
#include "platform/code_signature.h"

namespace quenda {

bool verifyCodeSignature(const QString&, QString* reason) {
    if (reason)
        *reason = QStringLiteral("code signatures cannot be verified on this system");
    return false;
}

bool canRunDownloadedInstaller() {
    return false;
}

} // namespace quenda
#endif
