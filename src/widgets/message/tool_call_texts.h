#pragma once

// What the call cards under an assistant message show, as plain functions of the calls.

#include "models/message.h"

#include <QList>
#include <QString>

#include <optional>

namespace quenda {

// Which card shows a call. The skills side plugs its detector in (setToolCallKindClassifier);
// without one every call is a tool call.
enum class ToolCallKind { tool, skill, hidden };
using ToolCallKindClassifier = ToolCallKind (*)(const ToolCall& call);
void setToolCallKindClassifier(ToolCallKindClassifier classifier);
ToolCallKind toolCallKind(const ToolCall& call);

bool isCallDone(const ToolCall& call);
bool allCallsDone(const QList<ToolCall>& calls);
bool isRowExpandable(const ToolCall& call);

// From the earliest start to the latest end when every call is done and timed.
std::optional<qint64> totalCallMilliseconds(const QList<ToolCall>& calls);
// "850ms" below a second, else "12.3s".
QString formatCallDuration(qint64 milliseconds);

// The result re-indented with two spaces when it is JSON, else as it stands.
QString callResultText(const QString& result);

QString toolCallLabel(const QString& name);
QString toolCallSummary(const ToolCall& call);
QString toolCardHeader(const QList<ToolCall>& calls);

QString skillCallLabel(const QString& name);
QString skillCallSubtitle(const ToolCall& call);
QString skillCardHeader(const QList<ToolCall>& calls);

} // namespace quenda
