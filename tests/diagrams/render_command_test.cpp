// The quenda-render diagram command, run as a real process.
#include "diagram_test_support.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

using namespace quenda::diagrams;
using namespace quenda::diagrams::test;

namespace {

// The exit code stays -1 when the process does not end normally, such as a crash, so that case
// never passes as a success or failure code.
struct RenderRun {
    int exitCode = -1;
    QString errorText;
};

// Runs the built quenda-render binary with the "diagram" subcommand first, waiting up to 60
// seconds, and returns the exit code with whatever was written to standard error.
RenderRun render(const QStringList& args) {
    QProcess process;
    process.setProgram(quenda::test::binaryDir() + QStringLiteral("/bin/quenda-render"));
    process.setArguments(QStringList{QStringLiteral("diagram")} + args);
    process.start();
    EXPECT_TRUE(process.waitForFinished(60000)) << "quenda-render did not finish";
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// Uses EXPECT rather than ASSERT because the helper returns a value; the path comes back even if
// writing failed, and later checks then fail.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

// Returns an empty array when the file cannot be opened.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(RenderCommandTest, WritesPngAndSvgOfTheDiagramsSize) {
    QTemporaryDir dir;
    // The fixture has Chinese labels, so text shaping and UTF-8 output are exercised.
    const QString source = flowchartFixture(QStringLiteral("09_chinese.mmd"));
    const QString input = write(dir, QStringLiteral("chart.mmd"), source.toUtf8());
    const FlowchartLayoutModel layout = layoutOf(source);

    const QString png = dir.filePath(QStringLiteral("chart.png"));
    ASSERT_EQ(render({input, QStringLiteral("-o"), png}).exitCode, 0);
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    // The PNG size equals the layout size rounded up, as for the on-screen widget.
    EXPECT_EQ(image.size(), QSize(qCeil(layout.width), qCeil(layout.height)));
    // Unlike the widget, whose background stays transparent, the file is filled with the theme's
    // background colour.
    EXPECT_EQ(QColor(image.pixel(0, 0)), MermaidDiagramTheme::light().background);

    const QString dark = dir.filePath(QStringLiteral("dark.png"));
    // --dark switches the theme; --width 600 is accepted alongside it.
    ASSERT_EQ(render({input, QStringLiteral("-o"), dark, QStringLiteral("--dark"), QStringLiteral("--width"),
                      QStringLiteral("600")})
                  .exitCode,
              0);
    EXPECT_EQ(QColor(QImage(dark).pixel(0, 0)), MermaidDiagramTheme::dark().background);

    // The upper-case extension still selects SVG output.
    const QString svg = dir.filePath(QStringLiteral("chart.SVG"));
    ASSERT_EQ(render({input, QStringLiteral("-o"), svg}).exitCode, 0);
    const QByteArray svgBytes = readBytes(svg);
    EXPECT_TRUE(svgBytes.contains("<svg"));
    // Labels are written as SVG text, so the Chinese word and "web_search" appear literally
    // between tags.
    EXPECT_TRUE(svgBytes.contains(QStringLiteral(">调用<").toUtf8()));
    EXPECT_TRUE(svgBytes.contains(">web_search"));
    // The viewBox uses the same rounded-up layout size as the PNG.
    EXPECT_TRUE(svgBytes.contains(
        QStringLiteral("viewBox=\"0 0 %1 %2\"").arg(qCeil(layout.width)).arg(qCeil(layout.height)).toUtf8()));

    // The same source gives the same picture, byte for byte.
    const QString again = dir.filePath(QStringLiteral("again.png"));
    ASSERT_EQ(render({input, QStringLiteral("-o"), again}).exitCode, 0);
    EXPECT_EQ(readBytes(png), readBytes(again));
}

TEST(RenderCommandTest, DrawsEveryKind) {
    QTemporaryDir dir;
    for (const QString& name : exampleNames()) {
        const QString png = dir.filePath(name + QStringLiteral(".png"));
        // Reads each example straight from the source tree so the command sees the same files as
        // the view tests.
        const RenderRun run =
            render({quenda::test::sourceDir() + QStringLiteral("/tests/diagrams/examples/") + name,
                    QStringLiteral("-o"), png});
        EXPECT_EQ(run.exitCode, 0) << name.toStdString() << ": " << run.errorText.toStdString();
        const QImage image(png);
        EXPECT_FALSE(image.isNull()) << name.toStdString();
        // A width over 100 and height over 80 rule out an empty or near-empty canvas.
        EXPECT_GT(image.width(), 100) << name.toStdString();
        EXPECT_GT(image.height(), 80) << name.toStdString();
    }
}

TEST(RenderCommandTest, ReportsBadInputAndBadArguments) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.png"));
    struct Case {
        QByteArray source;
        int exitCode;
        QString errorStart;
    };
    // Exit code 1 means the input could not be drawn; the sequence case succeeds and its empty
    // errorStart matches any standard error text.
    const QList<Case> cases = {
        {"graph TD\n", 1,
         QStringLiteral("Failed to render diagram: No flowchart nodes found in input:\ngraph TD\n")},
        {"gitGraph\ncommit", 1, QStringLiteral("Unable to detect diagram type from input.")},
        {"sequenceDiagram\nA->>B: hi", 0, QString()},
        {"classDiagram\n", 1, QStringLiteral("Failed to render diagram: Empty or invalid class diagram")},
        {"pie title Empty", 1, QStringLiteral("Failed to render diagram: No pie sections found in input:")},
        {"\xff\xfe graph", 1, QStringLiteral("Unable to detect diagram type from input.")},
    };
    for (const Case& c : cases) {
        const QString input = write(dir, QStringLiteral("bad.mmd"), c.source);
        const RenderRun run = render({input, QStringLiteral("-o"), out});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.source.toStdString();
        EXPECT_TRUE(run.errorText.contains(c.errorStart)) << run.errorText.toStdString();
        // An output file must appear only on success; it is removed after each case so the next
        // check starts without it.
        EXPECT_EQ(QFile::exists(out), c.exitCode == 0) << c.source.toStdString();
        QFile::remove(out);
    }
    const QString good = write(dir, QStringLiteral("good.mmd"), "graph TD\nA-->B");
    // A missing input file is an input failure, exit code 1.
    EXPECT_EQ(render({dir.filePath(QStringLiteral("missing.mmd")), QStringLiteral("-o"), out}).exitCode, 1);
    // Argument errors give exit code 2: no -o, an unsupported .gif extension, a negative --width
    // and an unknown option.
    EXPECT_EQ(render({good}).exitCode, 2);
    EXPECT_EQ(render({good, QStringLiteral("-o"), dir.filePath(QStringLiteral("out.gif"))}).exitCode, 2);
    EXPECT_EQ(
        render({good, QStringLiteral("-o"), out, QStringLiteral("--width"), QStringLiteral("-5")}).exitCode,
        2);
    EXPECT_EQ(render({good, QStringLiteral("-o"), out, QStringLiteral("--bogus")}).exitCode, 2);
    // An output path in a directory that does not exist fails at write time with 1, not as an
    // argument error.
    EXPECT_EQ(
        render({good, QStringLiteral("-o"), dir.filePath(QStringLiteral("no/such/dir/out.png"))}).exitCode,
        1);
    // None of the failing runs above may leave an output file behind.
    EXPECT_FALSE(QFile::exists(out));
}

} // namespace
