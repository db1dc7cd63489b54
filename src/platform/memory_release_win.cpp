/*
 * Asks the C runtime heap to return unused memory with _heapmin.
 */
#include "platform/memory_release.h"

#include <QtGlobal>

#ifdef Q_OS_WIN

#include <malloc.h>

namespace quenda {

void releaseFreedMemory() {
    _heapmin();
}

} // namespace quenda

#endif
