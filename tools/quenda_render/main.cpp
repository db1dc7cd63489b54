// quenda-render: renders formulas, diagrams and Markdown replies with Quenda's own engines, outside the app.
#include "commands.h"

#include <QApplication>
#include <cstdio>

static void printUsage() {
    std::fputs("usage:\n"
               "  quenda-render formula 'LATEX' -o out.png|out.svg [--size 18] [--scale 1.21] [--dark]\n"
               "  quenda-render formula --batch FILE -o DIR\n"
               "  quenda-render diagram FILE.mmd -o out.png|out.svg [--width 800] [--dark]\n"
               "  quenda-render markdown FILE.md -o out.png|out.svg [--width 720] [--dark]\n",
               stderr);
}

int main(int argc, char* argv[]) {
    // Rendering needs no display; fall back to the offscreen platform when none is chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        printUsage();
        return 2;
    }
    const QString command = args.takeFirst();
    if (command == "formula")
        return runFormulaCommand(args);
    if (command == "diagram")
        return runDiagramCommand(args);
    if (command == "markdown")
        return runMarkdownCommand(args);
    printUsage();
    return 2;
}
