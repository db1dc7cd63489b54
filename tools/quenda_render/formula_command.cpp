#include "commands.h"

#include <cstdio>

int runFormulaCommand(const QStringList&) {
    std::fputs("quenda-render: the formula command is not available yet\n", stderr);
    return 2;
}
