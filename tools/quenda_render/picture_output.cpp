/*
 * Parses the picture commands' shared arguments, reads their input and writes their pictures.
 * parsePictureArgs turns the command line into a PictureJob, readPictureInput loads the input as
 * UTF-8 text, and writePicture paints into an in-memory PNG or SVG before storing it through
 * QSaveFile. Each function prints its own problems prefixed with the command name, so callers only
 * pass on the exit status: 2 for argument problems, 1 for reading, encoding or writing failures.
 */
#include "picture_output.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QtMath>

#include <cstdio>

namespace {

// Larger pictures than this many pixels are refused rather than exhausting memory.
constexpr qint64 kMaxImagePixels = 128LL * 1024 * 1024;

// Prints the problem, then a usage line showing the command's default width, and returns 2 for the
// caller to exit with.
int usage(const QString& command, const QString& problem, const WidthRule& widthRule) {
    printCommandError(command, problem);
    std::fprintf(stderr, "usage: quenda-render %s FILE -o out.png|out.svg [--width %d] [--dark]\n",
                 command.toLocal8Bit().constData(), qRound(widthRule.defaultWidth));
    return 2;
}

} // namespace

void printCommandError(const QString& command, const QString& text) {
    std::fprintf(stderr, "quenda-render %s: %s\n", command.toLocal8Bit().constData(),
                 text.toLocal8Bit().constData());
}

// exitStatus is written only on failure; on success it keeps what the caller stored.
std::optional<PictureJob> parsePictureArgs(const QString& command, const QStringList& args,
                                           const WidthRule& widthRule, int* exitStatus) {
    PictureJob job;
    job.command = command;
    job.width = widthRule.defaultWidth;
    auto fail = [&](const QString& problem) {
        *exitStatus = usage(command, problem, widthRule);
        return std::nullopt;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Any other word starting with '-' is an unknown option, but a lone "-" is taken as the
        // input file name.
        if (arg == u"-o" || arg == u"--output") {
            if (++i >= args.size())
                return fail(QStringLiteral("-o needs a file name"));
            job.output = args[i];
        } else if (arg == u"--width") {
            // A missing value after --width leaves ok false, so it is reported with the rule's own
            // message, the same as a word that is not a number.
            bool ok = false;
            if (++i < args.size())
                job.width = args[i].toDouble(&ok);
            if (!ok || !qIsFinite(job.width) || job.width < widthRule.minimum ||
                job.width > widthRule.maximum)
                return fail(widthRule.problem);
        } else if (arg == u"--dark") {
            job.dark = true;
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            return fail(QStringLiteral("unknown option ") + arg);
        } else if (job.input.isEmpty()) {
            job.input = arg;
        } else {
            return fail(QStringLiteral("more than one input file"));
        }
    }
    if (job.input.isEmpty())
        return fail(QStringLiteral("no input file"));
    if (job.output.isEmpty())
        return fail(QStringLiteral("no output file (-o)"));
    // The suffix is compared in lower case, so "OUT.SVG" gives SVG; the input file's suffix is
    // never checked.
    const QString format = QFileInfo(job.output).suffix().toLower();
    if (format != u"png" && format != u"svg")
        return fail(QStringLiteral("the output must end in .png or .svg"));
    job.svg = format == u"svg";
    return job;
}

std::optional<QString> readPictureInput(const PictureJob& job) {
    QFile file(job.input);
    if (!file.open(QIODevice::ReadOnly)) {
        printCommandError(job.command,
                          QStringLiteral("cannot read %1: %2").arg(job.input, file.errorString()));
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

int writePicture(const PictureJob& job, QSize size, const QColor& background, const QString& title,
                 const std::function<void(QPainter&)>& paint) {
    // Zero or negative sizes are raised to one pixel per side, so an empty layout still yields a
    // valid picture.
    size = size.expandedTo(QSize(1, 1));
    // Encoding into memory first means the output file is touched only after the whole picture is
    // ready; a failed encoding leaves any earlier file as it was.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (job.svg) {
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setResolution(96);
        generator.setTitle(title);
        QPainter painter(&generator);
        painter.fillRect(QRect(QPoint(0, 0), size), background);
        paint(painter);
    } else {
        // The product is formed in 64 bits so it cannot overflow int; e.g. 20000 x 10000 is
        // 200,000,000 pixels, above the 134,217,728 limit, and is refused.
        if (qint64(size.width()) * size.height() > kMaxImagePixels) {
            printCommandError(job.command, QStringLiteral("the picture is too large for an image (%1 x %2)")
                                               .arg(size.width())
                                               .arg(size.height()));
            return 1;
        }
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            printCommandError(
                job.command,
                QStringLiteral("not enough memory for a %1 x %2 image").arg(size.width()).arg(size.height()));
            return 1;
        }
        image.fill(background);
        {
            QPainter painter(&image);
            paint(painter);
        }
        if (!image.save(&buffer, "PNG")) {
            printCommandError(job.command, QStringLiteral("PNG encoding failed"));
            return 1;
        }
    }
    buffer.close();
    QSaveFile out(job.output);
    // A short write counts as failure as well, and the file is then not committed.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        printCommandError(job.command,
                          QStringLiteral("cannot write %1: %2").arg(job.output, out.errorString()));
        return 1;
    }
    return 0;
}
