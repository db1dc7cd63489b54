// `quenda-render markdown`: the real binary draws a whole reply to PNG or SVG with the same
// builder as the app, light and dark, and reports bad input with its exit status.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Run {
    int exitCode = -1;
    QString err;
};

// Runs the binary on the offscreen platform, so it needs no display. A run that takes longer than
// 60 seconds is killed and returns the default Run, and so does a crash, both with exit code -1,
// so only a normal exit can match an expected code.
Run render(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    // QUENDA_RENDER_BIN is a string macro holding the binary's path, and the markdown subcommand
    // goes before the test's arguments.
    p.start(QStringLiteral(QUENDA_RENDER_BIN), QStringList{QStringLiteral("markdown")} + args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
}

QString fixture() {
    // QUENDA_SOURCE_DIR and the relative path are adjacent string literals, so they join at
    // compile time.
    return QStringLiteral(QUENDA_SOURCE_DIR "/tests/markdown_view/fixtures/rich_reply.md");
}

TEST(RenderMarkdown, DrawsARichReplyInBothThemes) {
    QTemporaryDir dir;
    const QString light = dir.filePath("light.png");
    const QString dark = dir.filePath("dark.png");
    ASSERT_EQ(render({fixture(), "-o", light}).exitCode, 0);
    ASSERT_EQ(render({fixture(), "-o", dark, "--dark", "--width", "600"}).exitCode, 0);
    const QImage a(light), b(dark);
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    // Without --width the page is 720 pixels wide.
    EXPECT_EQ(a.width(), 720);
    EXPECT_EQ(b.width(), 600);
    // Tall enough for every block; the narrower page wraps more.
    EXPECT_GT(a.height(), 1200);
    EXPECT_GT(b.height(), a.height());
    // On QColor's 0–255 lightness scale, the corner pixel shows the background: above 200 for the
    // light theme and below 60 for the dark one.
    EXPECT_GT(a.pixelColor(2, 2).lightness(), 200);
    EXPECT_LT(b.pixelColor(2, 2).lightness(), 60);

    const QString svg = dir.filePath("reply.svg");
    ASSERT_EQ(render({fixture(), "-o", svg}).exitCode, 0);
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<svg"));
}

// Usage errors exit with 2: no arguments, no -o, a .gif output or a non-numeric width. A missing
// input file or an output folder that does not exist exits with 1.
TEST(RenderMarkdown, ReportsBadInput) {
    QTemporaryDir dir;
    struct Case {
        QStringList args;
        int exitCode;
    } cases[] = {{{}, 2},
                 {{fixture()}, 2},
                 {{fixture(), "-o", dir.filePath("x.gif")}, 2},
                 {{fixture(), "-o", dir.filePath("x.png"), "--width", "abc"}, 2},
                 {{dir.filePath("missing.md"), "-o", dir.filePath("x.png")}, 1},
                 {{fixture(), "-o", dir.filePath("no/such/folder/x.png")}, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(render(c.args).exitCode, c.exitCode) << c.args.join(' ').toStdString();
    // No failing run leaves x.png behind, not even the run with width abc that names it as its
    // output.
    EXPECT_FALSE(QFile::exists(dir.filePath("x.png")));
}

} // namespace
