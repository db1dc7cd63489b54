#pragma once

// Asks the operating system to start reading files that are about to be read in full, so that the
// disk works ahead while the files before them are parsed. A hint only: it never fails.

#include <QStringList>

namespace quenda {

void prefetchFiles(const QStringList& paths);

} // namespace quenda
