#pragma once

#include <QString>

namespace quenda {

// Milliseconds since the epoch, a process-wide counter padded to at least 4 digits and a random
// number padded to 5 digits, joined without separators. Ids of messages, conversations, models
// and quick inputs.
QString generateUniqueId();

// A random version-4 UUID in lower-case 8-4-4-4-12 form, from a cryptographically secure source.
QString generateUuid();

} // namespace quenda
