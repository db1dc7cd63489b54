#pragma once

// The two export forms of a conversation and the file names proposed for them.

#include "models/message.h"

#include <QString>

namespace quenda {

struct ConversationExport {
    QString text;
    QString fileName; // proposed name for the save dialog
};

ConversationExport exportAsMarkdown(const Conversation& conversation);
ConversationExport exportAsJson(const Conversation& conversation);

// "2025-03-07 09:05" in local time.
QString formatExportDateTime(const QDateTime& time);

// Characters that file systems refuse become "_", runs of white space become "_", at most 50
// characters are kept.
QString sanitizeFileName(const QString& title);

} // namespace quenda
