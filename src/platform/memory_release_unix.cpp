#include "platform/memory_release.h"

#include <QtGlobal>

#ifndef Q_OS_WIN

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace quenda {

void releaseFreedMemory() {
#ifdef __GLIBC__
    // Also returns whole free pages in the middle of every arena, not only the top of the heap.
    malloc_trim(0);
#endif
    // Other C libraries (macOS, musl) give large freed blocks back by themselves.
}

} // namespace quenda

#endif
