#include "platform/file_prefetch.h"

#ifdef Q_OS_WIN

namespace quenda {

void prefetchFiles(const QStringList&) {
    // The Windows cache manager reads ahead on sequential reads by itself.
}

} // namespace quenda

#endif
