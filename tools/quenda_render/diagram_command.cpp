// quenda-render diagram FILE.mmd -o out.png|out.svg [--width 800] [--dark]
#include "commands.h"
#include "picture_output.h"

#include "diagrams/view/diagram_build.h"

#include <QtMath>

using namespace quenda::diagrams;

// Reads the diagram source, lays it out no wider than --width and paints it; exits 2 on bad
// arguments and 1 when reading, building or writing fails.
int runDiagramCommand(const QStringList& args) {
    const QString command = QStringLiteral("diagram");
    int status = 0;
    const std::optional<PictureJob> job = parsePictureArgs(
        command, args, WidthRule{800, 1e-6, 1e6, QStringLiteral("--width needs a positive number")}, &status);
    if (!job)
        return status;
    const std::optional<QString> source = readPictureInput(*job);
    if (!source)
        return 1;
    const MermaidDiagramTheme theme = job->dark ? MermaidDiagramTheme::dark() : MermaidDiagramTheme::light();
    DiagramConstraints constraints;
    constraints.maxWidth = job->width;
    const DiagramBuildResult result = buildDiagram(*source, constraints, theme);
    // A build error is printed alone, without the usage line, since the arguments themselves were
    // fine.
    if (const auto* error = std::get_if<MermaidDiagramError>(&result)) {
        std::fprintf(stderr, "%s\n", error->message.toLocal8Bit().constData());
        return 1;
    }
    const DiagramBox& box = std::get<DiagramBox>(result);
    // The fractional box size is rounded up so the picture never clips the box, e.g. 400.2 x 99.9
    // gives 401 x 100.
    const QSize size(qCeil(box.size.width()), qCeil(box.size.height()));
    return writePicture(*job, size, theme.background, QStringLiteral("Diagram"),
                        [&](QPainter& painter) { box.paintOn(painter); });
}
