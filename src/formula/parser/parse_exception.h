#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace quenda::formula {

// A syntax error of a formula source: a message and the position (UTF-16 index) of the token at
// which it was raised.
class ParseException : public std::exception {
public:
    ParseException(QString message, int position);

    const QString& message() const { return _message; }
    int position() const { return _position; }
    // "ParseException: <message> at position <position>"
    QString toString() const;
    const char* what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    int _position;
    QByteArray _what;
};

// Raised when a formula nests deeper than the parser allows. Never caught by the parser's own
// square-bracket retry.
class NestingTooDeepException : public ParseException {
public:
    explicit NestingTooDeepException(int position);
};

// A number token that is not a valid decimal number (such as 3.14.15).
class NumberFormatException : public std::exception {
public:
    NumberFormatException(QString text, int position);

    const QString& text() const { return _text; }
    int position() const { return _position; }
    // "FormatException: Invalid number \"<text>\" at position <position>"
    QString toString() const;
    const char* what() const noexcept override { return _what.constData(); }

private:
    QString _text;
    int _position;
    QByteArray _what;
};

} // namespace quenda::formula
