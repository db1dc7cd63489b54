#include "commands.h"

#include <cstdio>

int runDiagramCommand(const QStringList&) {
    std::fputs("quenda-render: the diagram command is not available yet\n", stderr);
    return 2;
}
