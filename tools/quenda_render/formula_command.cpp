// quenda-render formula: renders LaTeX formulas with the formula engine to PNG or SVG files.
#include "commands.h"

#include "formula/render/math_formula.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <cmath>
#include <cstdio>

using quenda::formula::MathFormula;
using quenda::formula::MathTextStyle;

namespace {

// Padding on every side of the formula bounds, passed to toImage for PNG and added to the view box
// for SVG.
constexpr qreal kMargin = 8;

// Settings gathered from the command line; formula stays a null string until a positional argument
// is seen, which is how an empty '' argument is told apart from no formula at all.
struct Options {
    QString formula;
    QString batchFile;
    QString output;
    qreal size = 18;
    qreal scale = MathFormula::kDefaultScale;
    // Only PNG output uses this ratio; writeSvg is never given the options.
    qreal devicePixelRatio = 2;
    bool dark = false;
    bool svg = false;
    bool inlineStyle = false;
    bool strict = false;
};

struct Theme {
    QColor ink;
    QColor background;
};

Theme themeFor(bool dark) {
    return dark ? Theme{QColor(0xE6, 0xE0, 0xE9), QColor(0x1C, 0x1B, 0x1F)} : Theme{Qt::black, Qt::white};
}

void printError(const QString& text) {
    std::fprintf(stderr, "quenda-render: %s\n", text.toLocal8Bit().constData());
}

void printUsage() {
    std::fputs(
        "usage:\n"
        "  quenda-render formula 'LATEX' -o out.png|out.svg [--size 18] [--scale 1.21] [--dark] [--dpr 2]\n"
        "                        [--inline] [--strict]\n"
        "  quenda-render formula --batch FILE -o DIR [--svg] [--size 18] [--scale 1.21] [--dark] [--dpr 2]\n"
        "                        [--inline] [--strict]\n"
        "  --inline: set as a formula within a line (default: on a line of its own)\n"
        "  --strict: fail (exit 1) when a command would be drawn as its source text\n",
        stderr);
}

// Accepts only finite numbers from minimum to 1000 inclusive, e.g. "0.005" or "nan" fail; on
// failure value keeps its earlier content, so the default survives until the caller reports the
// error.
bool parseNumber(const QString& text, qreal& value, qreal minimum) {
    bool ok = false;
    const qreal v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < minimum || v > 1000)
        return false;
    value = v;
    return true;
}

// Returns false (after printing why) when the arguments are not understood.
bool parseOptions(const QStringList& args, Options& options) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Takes the following argument as this option's value and advances i past it, so the loop
        // does not read it again; fails when the option is the last argument.
        auto value = [&](QString& out) {
            if (i + 1 >= args.size()) {
                printError(arg + QStringLiteral(" needs a value"));
                return false;
            }
            out = args[++i];
            return true;
        };
        QString text;
        if (arg == QLatin1String("-o") || arg == QLatin1String("--output")) {
            if (!value(options.output))
                return false;
        } else if (arg == QLatin1String("--batch")) {
            if (!value(options.batchFile))
                return false;
        } else if (arg == QLatin1String("--size") || arg == QLatin1String("--scale") ||
                   arg == QLatin1String("--dpr")) {
            if (!value(text))
                return false;
            // The three numeric options share one parse; target is bound to the field the option
            // names.
            qreal& target = arg == QLatin1String("--size")    ? options.size
                            : arg == QLatin1String("--scale") ? options.scale
                                                              : options.devicePixelRatio;
            if (!parseNumber(text, target, 0.01)) {
                printError(QStringLiteral("invalid value for %1: %2").arg(arg, text));
                return false;
            }
        } else if (arg == QLatin1String("--dark")) {
            options.dark = true;
        } else if (arg == QLatin1String("--svg")) {
            options.svg = true;
        } else if (arg == QLatin1String("--inline")) {
            options.inlineStyle = true;
        } else if (arg == QLatin1String("--strict")) {
            options.strict = true;
        } else if (arg.startsWith(QLatin1String("--")) && arg.size() > 2) {
            printError(QStringLiteral("unknown option ") + arg);
            return false;
        } else if (options.formula.isNull()) {
            options.formula = arg;
        } else {
            printError(QStringLiteral("unexpected argument ") + arg);
            return false;
        }
    }
    if (options.output.isEmpty()) {
        printError(QStringLiteral("no output given (-o)"));
        return false;
    }
    // Exactly one source is required: this fails both when --batch and a formula are given
    // together and when neither is.
    if (options.batchFile.isEmpty() == options.formula.isNull()) {
        printError(QStringLiteral("give either one formula or --batch FILE"));
        return false;
    }
    return true;
}

bool writePng(const MathFormula& formula, const Options& options, const Theme& theme, const QString& path,
              QString& error) {
    // A null image is reported as the formula being too large, quoting its bounds rounded to whole
    // units.
    const QImage image = formula.toImage(options.devicePixelRatio, theme.background, kMargin);
    if (image.isNull()) {
        error = QStringLiteral("the formula is too large for an image (%1 x %2 px)")
                    .arg(qRound(formula.bounds().width()))
                    .arg(qRound(formula.bounds().height()));
        return false;
    }
    // QSaveFile replaces the file at path only on commit, so a failed save leaves any earlier file
    // in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool writeSvg(const MathFormula& formula, const Theme& theme, const QString& path, QString& error) {
    // The bounds need not start at the origin; the area grows them by kMargin on each side.
    const QRectF area = formula.bounds().adjusted(-kMargin, -kMargin, kMargin, kMargin);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    {
        // The painter ends in this inner scope, finishing the SVG document before the file is
        // committed.
        QSvgGenerator generator;
        generator.setOutputDevice(&file);
        generator.setSize(QSize(int(std::ceil(area.width())), int(std::ceil(area.height()))));
        generator.setViewBox(QRectF(0, 0, area.width(), area.height()));
        generator.setResolution(96);
        generator.setTitle(QStringLiteral("formula"));
        QPainter painter(&generator);
        painter.fillRect(QRectF(0, 0, area.width(), area.height()), theme.background);
        // Shifting by the area's negated corner moves it to (0,0), e.g. bounds at (0,-12) give an
        // area corner of (-8,-20) and a paint offset of (8,20).
        formula.paint(painter, -area.topLeft());
    }
    if (!file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Renders one formula to `path`; prints the error and returns false when it fails.
bool renderOne(const QString& source, const QString& path, const Options& options, const QString& context) {
    const Theme theme = themeFor(options.dark);
    MathTextStyle style;
    style.fontSize = options.size;
    style.color = theme.ink;
    // Formulas are set in display style unless --inline was given.
    style.display = !options.inlineStyle;
    const MathFormula formula = MathFormula::build(source, style, options.scale);
    if (!formula.isValid()) {
        printError(context + formula.errorMessage());
        return false;
    }
    // Strict mode fails when any command would be drawn as source text; the names regain their
    // backslash and the message turns plural for more than one, e.g. "unknown commands drawn as
    // source text: \foo, \bar".
    if (options.strict && !formula.unknownCommands().isEmpty()) {
        QStringList names;
        for (const QString& name : formula.unknownCommands())
            names << QLatin1Char('\\') + name;
        printError(context + QStringLiteral("unknown command%1 drawn as source text: %2")
                                 .arg(names.size() > 1 ? QStringLiteral("s") : QString(),
                                      names.join(QStringLiteral(", "))));
        return false;
    }
    QString error;
    // The format follows the path's suffix, case-insensitively; anything but .svg, including no
    // suffix, gives PNG.
    const bool svg = path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    if (!(svg ? writeSvg(formula, theme, path, error) : writePng(formula, options, theme, path, error))) {
        printError(context + error);
        return false;
    }
    return true;
}

int runBatch(const Options& options) {
    QFile input(options.batchFile);
    if (!input.open(QIODevice::ReadOnly)) {
        printError(QStringLiteral("cannot read %1: %2").arg(options.batchFile, input.errorString()));
        return 1;
    }
    // A trailing newline leaves a last empty element, which the blank-line check below skips.
    const QStringList lines = QString::fromUtf8(input.readAll()).split(QLatin1Char('\n'));
    // The output is a folder in batch mode; mkpath also succeeds when it already exists.
    if (!QDir().mkpath(options.output)) {
        printError(QStringLiteral("cannot create the folder %1").arg(options.output));
        return 1;
    }
    // At least three digits, more when the line count needs them: 42 lines give "042.png" and 1500
    // lines give "0007.png".
    const int digits = qMax(3, int(QString::number(lines.size()).size()));
    const QString extension = options.svg ? QStringLiteral(".svg") : QStringLiteral(".png");
    bool allRendered = true;
    int rendered = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Windows line endings leave a '\r' after splitting on '\n'; it is dropped so it is not
        // read as part of the formula.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Blank lines are skipped but still counted, so the numbering keeps following the source
        // lines.
        if (line.trimmed().isEmpty())
            continue;
        // Files are numbered by line so that a file name points back to its source line.
        const QString name = QStringLiteral("%1").arg(i + 1, digits, 10, QLatin1Char('0')) + extension;
        const QString context = QStringLiteral("line %1: ").arg(i + 1);
        // A failing line does not stop the batch; it only makes the final exit status 1.
        if (renderOne(line, QDir(options.output).filePath(name), options, context))
            ++rendered;
        else
            allRendered = false;
    }
    std::fprintf(stderr, "quenda-render: %d formula(s) rendered into %s\n", rendered,
                 QDir::toNativeSeparators(options.output).toLocal8Bit().constData());
    return allRendered ? 0 : 1;
}

} // namespace

// Exit status 2 means the arguments were not understood and the usage was printed; 1 means a
// formula failed to build or write.
int runFormulaCommand(const QStringList& args) {
    Options options;
    if (!parseOptions(args, options)) {
        printUsage();
        return 2;
    }
    // With --batch the output names a folder; otherwise it names the single picture file.
    if (!options.batchFile.isEmpty())
        return runBatch(options);
    return renderOne(options.formula, options.output, options, QString()) ? 0 : 1;
}
