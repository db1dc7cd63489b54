// Runs the real quenda-render binary as a child process.
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Result of one child run; exitCode stays -1 when the process crashed or was killed, so such a run
// can never pass a check for 0, 1 or 2.
struct RenderRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Prepends the "formula" subcommand to args and runs the binary under binaryDir()/bin; callers
// pass only what follows it.
RenderRun render(const QStringList& args) {
    QProcess process;
    // Kept apart so err holds only diagnostics and the usage and parse-error checks cannot match
    // text from standard output.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(quenda::test::binaryDir() + QStringLiteral("/bin/quenda-render"),
                  QStringList{QStringLiteral("formula")} + args);
    // The child gets end of input at once, so one that reads standard input finishes instead of
    // waiting out the 30-second limit.
    process.closeWriteChannel();
    // EXPECT rather than ASSERT because this helper returns a value; a timed-out run is still
    // recorded and its output read.
    EXPECT_TRUE(process.waitForFinished(30000)) << "quenda-render did not finish";
    RenderRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(RenderCommand, WritesAPngAtTwiceTheLogicalSize) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("out.png"));
    const RenderRun run = render({QStringLiteral("\\frac{a}{b}+x^2"), QStringLiteral("-o"), png});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 100);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));

    const QString small = dir.filePath(QStringLiteral("small.png"));
    ASSERT_EQ(render({QStringLiteral("\\frac{a}{b}+x^2"), QStringLiteral("-o"), small,
                      QStringLiteral("--size"), QStringLiteral("9")})
                  .exitCode,
              0);
    // The 9-point render must be narrower than three quarters of the default one, e.g. under 150
    // px when the default is 200 px wide.
    EXPECT_LT(QImage(small).width(), image.width() * 3 / 4);

    const QString dark = dir.filePath(QStringLiteral("dark.png"));
    ASSERT_EQ(render({QStringLiteral("x"), QStringLiteral("-o"), dark, QStringLiteral("--dark")}).exitCode,
              0);
    // qGray gives a 0–255 luminance, so a corner below 64 means the --dark background was painted
    // rather than left white.
    EXPECT_LT(qGray(QImage(dark).pixel(0, 0)), 64);
}

// The format follows the extension of the -o name; no option selects SVG here.
TEST(RenderCommand, WritesAnSvgWhenTheNameEndsInSvg) {
    QTemporaryDir dir;
    const QString svg = dir.filePath(QStringLiteral("out.svg"));
    const RenderRun run = render({QStringLiteral("\\sqrt{x^2+1}"), QStringLiteral("-o"), svg});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_TRUE(content.contains("<svg"));
    EXPECT_TRUE(content.contains("<path")); // glyph outlines and the radical's stroke
}

// A bare \frac has no arguments, so the error points at position 5, just past its five characters;
// exit code 1 marks a render failure.
TEST(RenderCommand, ParseErrorPrintsMessageAndPositionAndFails) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("out.png"));
    const RenderRun run = render({QStringLiteral("\\frac"), QStringLiteral("-o"), png});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(
        QStringLiteral("ParseException: Expected \"{\" after \\frac, got TokenType.eof at position 5")))
        << run.err.toStdString();
    // A failed parse must leave no partial file behind.
    EXPECT_FALSE(QFile::exists(png));
}

// The first case names \foo twice but expects it listed once, in order of first appearance; the
// third holds commands that strict mode must accept.
TEST(RenderCommand, StrictFailsNamingCommandsThatWouldShowAsSource) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("out.png"));
    const struct {
        const char* formula;
        bool strict;
        int exitCode;
        const char* named;
    } cases[] = {
        {"a \\foo b + \\baz{x} + \\foo", true, 1, "unknown commands drawn as source text: \\foo, \\baz"},
        {"a \\foo b", false, 0, nullptr}, // lenient by default, as in a chat
        {"P(A \\mid B) \\pmod{n} \\hat\\theta = \\arg\\max_\\theta", true, 0, nullptr},
    };
    for (const auto& c : cases) {
        QStringList args = {QString::fromLatin1(c.formula), QStringLiteral("-o"), png};
        if (c.strict)
            args << QStringLiteral("--strict");
        const RenderRun run = render(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.formula << run.err.toStdString();
        // With no expected name, only the exit code is checked.
        if (c.named) {
            EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.named))) << run.err.toStdString();
        }
    }
}

// Batch output files are named by input line number in three digits, not by how many were written.
TEST(RenderCommand, BatchRendersOneNumberedFilePerLine) {
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("formulas.txt"));
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x^2\r\n\n\\frac{1}{2}\n\\sqrt[3\nE=mc^2\n");
    file.close();
    const QString out = dir.filePath(QStringLiteral("out"));
    const RenderRun run = render({QStringLiteral("--batch"), input, QStringLiteral("-o"), out});
    // One bad line makes the whole batch exit 1, yet the lines after it are still rendered.
    EXPECT_EQ(run.exitCode, 1); // line 4 does not parse
    EXPECT_TRUE(run.err.contains(QStringLiteral("line 4: ParseException:"))) << run.err.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files),
              (QStringList{QStringLiteral("001.png"), QStringLiteral("003.png"), QStringLiteral("005.png")}));

    // --svg switches batch output to .svg; an input with no bad line exits 0.
    const QString svgOut = dir.filePath(QStringLiteral("svg"));
    QFile good(dir.filePath(QStringLiteral("good.txt")));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write("a\nb\n");
    good.close();
    EXPECT_EQ(render({QStringLiteral("--batch"), good.fileName(), QStringLiteral("-o"), svgOut,
                      QStringLiteral("--svg")})
                  .exitCode,
              0);
    EXPECT_EQ(QDir(svgOut).entryList(QDir::Files),
              (QStringList{QStringLiteral("001.svg"), QStringLiteral("002.svg")}));
}

// Each case is a usage error: no -o, -o without a value, a size that is not a number, an unknown
// option, or two formulas. All must exit 2, apart from the 1 of a render failure.
TEST(RenderCommand, RejectsBadArguments) {
    const QStringList cases[] = {
        {QStringLiteral("x")},
        {QStringLiteral("x"), QStringLiteral("-o")},
        {QStringLiteral("x"), QStringLiteral("-o"), QStringLiteral("a.png"), QStringLiteral("--size"),
         QStringLiteral("huge")},
        {QStringLiteral("x"), QStringLiteral("-o"), QStringLiteral("a.png"), QStringLiteral("--bogus")},
        {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("-o"), QStringLiteral("a.png")},
    };
    for (const QStringList& args : cases) {
        const RenderRun run = render(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("usage:")));
    }
}

} // namespace
