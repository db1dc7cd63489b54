#include "platform/command_interpreter.h"

#ifdef Q_OS_WIN

namespace quenda {

CommandLaunch commandInterpreterLaunch(const QString& commandLine) {
    return {QStringLiteral("cmd"), {QStringLiteral("/c"), commandLine}};
}

QString commandPlatformName() {
    return QStringLiteral("windows");
}

QStringDecoder commandOutputDecoder() {
    // The system encoding of a Windows build is the active ANSI code page.
    return QStringDecoder(QStringDecoder::System, QStringDecoder::Flag::ConvertInitialBom);
}

std::optional<QProcessEnvironment> commandEnvironment() {
    return std::nullopt;
}

} // namespace quenda

#endif
