#pragma once

// Verification of a downloaded program's code signature before it is run. Windows checks the
// Authenticode signature and its chain (WinVerifyTrust). Platforms without such a check refuse:
// an unverified program is never started.

#include <QString>

namespace quenda {

// True when `path` carries a valid signature the system trusts; otherwise false with the reason.
bool verifyCodeSignature(const QString& path, QString* reason);

// Whether this platform can verify and run a downloaded installer at all.
bool canRunDownloadedInstaller();

} // namespace quenda
