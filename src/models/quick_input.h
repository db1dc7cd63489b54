#pragma once

#include "utils/json_text.h"

#include <QString>

namespace quenda {

// A saved snippet that the input box offers after "/".
struct QuickInput {
    QString id;
    QString name;
    QString content;

    QuickInput copyWith(const QString& newName, const QString& newContent) const {
        return {id, newName, newContent};
    }

    Json toJson() const;
    static QuickInput fromJson(const Json& map); // missing members are ""

    bool operator==(const QuickInput&) const = default;
};

} // namespace quenda
