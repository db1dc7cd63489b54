#pragma once

#include <QStringList>

// Each sub-command takes the arguments after its own name and returns the process exit status.
int runFormulaCommand(const QStringList& args);
int runDiagramCommand(const QStringList& args);
int runMarkdownCommand(const QStringList& args);
