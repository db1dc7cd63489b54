// quenda-render diagram FILE.mmd -o out.png|out.svg [--width 800] [--dark]
#include "commands.h"

#include "diagrams/view/diagram_build.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QtMath>
#include <cstdio>

using namespace quenda::diagrams;

namespace {

// Larger pictures than this many pixels are refused rather than exhausting memory.
constexpr qint64 kMaxImagePixels = 128LL * 1024 * 1024;

void printError(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

int usage(const QString& problem) {
    printError(QStringLiteral("quenda-render diagram: ") + problem);
    printError(
        QStringLiteral("usage: quenda-render diagram FILE.mmd -o out.png|out.svg [--width 800] [--dark]"));
    return 2;
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* problem) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *problem = file.errorString();
        return false;
    }
    return true;
}

QByteArray renderPng(const DiagramBox& box, const MermaidDiagramTheme& theme, QString* problem) {
    const QSize size(qMax(1, qCeil(box.size.width())), qMax(1, qCeil(box.size.height())));
    if (qint64(size.width()) * size.height() > kMaxImagePixels) {
        *problem = QStringLiteral("the diagram is too large for an image (%1 x %2)")
                       .arg(size.width())
                       .arg(size.height());
        return {};
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        *problem =
            QStringLiteral("not enough memory for a %1 x %2 image").arg(size.width()).arg(size.height());
        return {};
    }
    image.fill(theme.background);
    {
        QPainter painter(&image);
        box.paintOn(painter);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        *problem = QStringLiteral("PNG encoding failed");
        return {};
    }
    return bytes;
}

QByteArray renderSvg(const DiagramBox& box, const MermaidDiagramTheme& theme) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QSize size(qMax(1, qCeil(box.size.width())), qMax(1, qCeil(box.size.height())));
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setResolution(96);
    generator.setTitle(QStringLiteral("Diagram"));
    {
        QPainter painter(&generator);
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), theme.background);
        box.paintOn(painter);
    }
    return bytes;
}

} // namespace

int runDiagramCommand(const QStringList& args) {
    QString input;
    QString output;
    qreal width = 800;
    bool dark = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == u"-o" || arg == u"--output") {
            if (++i >= args.size()) return usage(QStringLiteral("-o needs a file name"));
            output = args[i];
        } else if (arg == u"--width") {
            bool ok = false;
            if (++i < args.size()) width = args[i].toDouble(&ok);
            if (!ok || !(width > 0) || !qIsFinite(width))
                return usage(QStringLiteral("--width needs a positive number"));
        } else if (arg == u"--dark") {
            dark = true;
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            return usage(QStringLiteral("unknown option ") + arg);
        } else if (input.isEmpty()) {
            input = arg;
        } else {
            return usage(QStringLiteral("more than one input file"));
        }
    }
    if (input.isEmpty()) return usage(QStringLiteral("no input file"));
    if (output.isEmpty()) return usage(QStringLiteral("no output file (-o)"));
    const QString format = QFileInfo(output).suffix().toLower();
    if (format != u"png" && format != u"svg")
        return usage(QStringLiteral("the output must end in .png or .svg"));

    QFile file(input);
    if (!file.open(QIODevice::ReadOnly)) {
        printError(
            QStringLiteral("quenda-render diagram: cannot read %1: %2").arg(input, file.errorString()));
        return 1;
    }
    const QString source = QString::fromUtf8(file.readAll());
    const MermaidDiagramTheme theme = dark ? MermaidDiagramTheme::dark() : MermaidDiagramTheme::light();
    DiagramConstraints constraints;
    constraints.maxWidth = width;
    const DiagramBuildResult result = buildDiagram(source, constraints, theme);
    if (const auto* error = std::get_if<MermaidDiagramError>(&result)) {
        printError(error->message);
        return 1;
    }
    const DiagramBox& box = std::get<DiagramBox>(result);
    QString problem;
    const QByteArray bytes = format == u"png" ? renderPng(box, theme, &problem) : renderSvg(box, theme);
    if (bytes.isEmpty()) {
        printError(QStringLiteral("quenda-render diagram: ") + problem);
        return 1;
    }
    if (!writeAtomically(output, bytes, &problem)) {
        printError(QStringLiteral("quenda-render diagram: cannot write %1: %2").arg(output, problem));
        return 1;
    }
    return 0;
}
