#pragma once

#include <QString>

namespace quenda {

// The context-window size of a model, inferred from fragments of its id; 128000 when none fits.
int inferMaxContextTokens(const QString& modelId);

} // namespace quenda
