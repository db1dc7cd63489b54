#pragma once

#include "models/message.h"

#include <QString>

namespace quenda {

// The class of a failed reply, from the failure text: network problems first (so that a time-out
// that mentions a 503 is a network error), then server errors, then API errors.
ErrorType classifyError(const QString& text);

} // namespace quenda
