// quenda-render markdown FILE.md -o out.png|out.svg [--width 720] [--dark]
#include "commands.h"

#include "markdown/markdown_preview.h"
#include "markdown/widgets/render_cache.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QThread>
#include <cstdio>

using namespace quenda::markdown;

namespace {

constexpr qint64 kMaxImagePixels = 128LL * 1024 * 1024;

void printError(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

int usage(const QString& problem) {
    printError(QStringLiteral("quenda-render markdown: ") + problem);
    printError(
        QStringLiteral("usage: quenda-render markdown FILE.md -o out.png|out.svg [--width 720] [--dark]"));
    return 2;
}

} // namespace

int runMarkdownCommand(const QStringList& args) {
    QString input;
    QString output;
    int width = 720;
    bool dark = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == u"-o" || arg == u"--output") {
            if (++i >= args.size())
                return usage(QStringLiteral("-o needs a file name"));
            output = args[i];
        } else if (arg == u"--width") {
            bool ok = false;
            if (++i < args.size())
                width = args[i].toInt(&ok);
            if (!ok || width < 100 || width > 10000)
                return usage(QStringLiteral("--width needs a number from 100 to 10000"));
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
    if (input.isEmpty())
        return usage(QStringLiteral("no input file"));
    if (output.isEmpty())
        return usage(QStringLiteral("no output file (-o)"));
    const QString format = QFileInfo(output).suffix().toLower();
    if (format != u"png" && format != u"svg")
        return usage(QStringLiteral("the output must end in .png or .svg"));

    QFile file(input);
    if (!file.open(QIODevice::ReadOnly)) {
        printError(
            QStringLiteral("quenda-render markdown: cannot read %1: %2").arg(input, file.errorString()));
        return 1;
    }
    const QString text = QString::fromUtf8(file.readAll());

    QFont font;
    font.setFamilies(
        {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(14);
    QApplication::setFont(font);

    // The dark theme's list markers keep the light theme's black; on a dark page they are drawn
    // in white at 70 %, as the app's replies draw them.
    const MarkdownTheme theme = dark ? MarkdownTheme::dark().copyWith([](MarkdownTheme& t) {
        t.unorderedListMarkerColor = t.orderedListMarkerColor = QColor::fromRgbF(1, 1, 1, 0.7f);
    })
                                     : MarkdownTheme::light();
    MarkdownConfig config;
    const QColor background = dark ? QColor(0x1E1F22) : QColor(Qt::white);
    QWidget page;
    page.setAttribute(Qt::WA_DontShowOnScreen);
    MarkdownPreview preview(text, theme, config, &page);
    preview.setPadding(QMarginsF(24, 24, 24, 24));
    auto settle = [&] {
        const int h = preview.heightForWidth(width);
        page.resize(width, h);
        preview.setGeometry(0, 0, width, h);
        preview.settle();
        QApplication::processEvents();
    };
    page.show();
    settle();
    // Network pictures: wait for them a while (each is fetched once).
    QElapsedTimer waited;
    waited.start();
    while (ImageStore::instance().pending() > 0 && waited.elapsed() < 15000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    settle();
    settle();
    const QSize size = preview.size();
    if (qint64(size.width()) * size.height() > kMaxImagePixels) {
        printError(QStringLiteral("quenda-render markdown: the page is too large for an image (%1 x %2)")
                       .arg(size.width())
                       .arg(size.height()));
        return 1;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (format == u"png") {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(background);
        {
            QPainter painter(&image);
            preview.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        if (!image.save(&buffer, "PNG")) {
            printError(QStringLiteral("quenda-render markdown: PNG encoding failed"));
            return 1;
        }
    } else {
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setResolution(96);
        generator.setTitle(QFileInfo(input).fileName());
        QPainter painter(&generator);
        painter.fillRect(QRect(QPoint(0, 0), size), background);
        preview.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    buffer.close();
    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        printError(
            QStringLiteral("quenda-render markdown: cannot write %1: %2").arg(output, out.errorString()));
        return 1;
    }
    return 0;
}
