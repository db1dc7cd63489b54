#pragma once

// Hands memory that the allocator keeps after it was freed back to the operating system. A turn
// builds large temporaries (the request carrying the whole conversation, the conversation written
// to disk, its search text); once freed they leave free pages between live blocks, which the
// allocator would otherwise keep resident for the life of the process. Cheap enough (a few
// milliseconds) to call when a turn has ended or the conversation on show changed. Never fails.

namespace quenda {

void releaseFreedMemory();

} // namespace quenda
