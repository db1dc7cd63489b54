#pragma once

#include <QString>

#include <stdexcept>

namespace quenda {

// A skill operation that failed for a reason the user must learn of. what() is "Exception: "
// followed by the message, the text the skills screen shows.
class SkillError : public std::runtime_error {
public:
    explicit SkillError(const QString& message)
        : std::runtime_error(("Exception: " + message).toStdString()), _message(message) {}
    QString message() const { return _message; }

private:
    QString _message;
};

} // namespace quenda
