/*
 * Asks WinVerifyTrust to verify a file's Authenticode signature without any user interface, with
 * revocation checked for the whole chain. A failure is reported with its status in hexadecimal.
 */
#ifdef _WIN32
#include "platform/code_signature.h"

#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

namespace quenda {

bool verifyCodeSignature(const QString& path, QString* reason) {
    const std::wstring file = path.toStdWString();
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = file.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // The second call with WTD_STATEACTION_CLOSE releases the state the verify call left in
    // `data`. It must follow the verify call, and its own result is ignored.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    if (status != ERROR_SUCCESS) {
        if (reason)
            *reason = QStringLiteral("signature not trusted (0x%1)")
                          .arg(static_cast<quint32>(status), 8, 16, QLatin1Char('0'));
        return false;
    }
    return true;
}

// Windows can run a downloaded installer once verifyCodeSignature has accepted it.
bool canRunDownloadedInstaller() {
    return true;
}

} // namespace quenda
#endif
