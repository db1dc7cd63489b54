/*
 * Builds the parser's errors: each constructor stores its text and position, then caches
 * toString() as UTF-8 so what() has a pointer that lives as long as the exception.
 */
#include "formula/parser/parse_exception.h"

namespace quenda::formula {

ParseException::ParseException(QString message, int position)
    : _message(std::move(message)), _position(position), _what(toString().toUtf8()) {}

QString ParseException::toString() const {
    return QStringLiteral("ParseException: %1 at position %2").arg(_message).arg(_position);
}

NestingTooDeepException::NestingTooDeepException(int position)
    : ParseException(QStringLiteral("Formula is nested too deeply"), position) {}

NumberFormatException::NumberFormatException(QString text, int position)
    : _text(std::move(text)), _position(position), _what(toString().toUtf8()) {}

QString NumberFormatException::toString() const {
    return QStringLiteral("FormatException: Invalid number \"%1\" at position %2").arg(_text).arg(_position);
}

} // namespace quenda::formula
