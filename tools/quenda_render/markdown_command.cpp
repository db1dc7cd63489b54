// quenda-render markdown FILE.md -o out.png|out.svg [--width 720] [--dark]
#include "commands.h"
#include "picture_output.h"

#include "markdown/markdown_preview.h"
#include "markdown/widgets/code_block.h"
#include "markdown/widgets/mermaid_view.h"
#include "markdown/widgets/render_cache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QThread>

using namespace quenda::markdown;

int runMarkdownCommand(const QStringList& args) {
    const QString command = QStringLiteral("markdown");
    int status = 0;
    const std::optional<PictureJob> job = parsePictureArgs(
        command, args, WidthRule{720, 100, 10000, QStringLiteral("--width needs a number from 100 to 10000")},
        &status);
    if (!job)
        return status;
    const std::optional<QString> source = readPictureInput(*job);
    if (!source)
        return 1;
    const QString& text = *source;
    const bool dark = job->dark;
    const int width = qRound(job->width);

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
    // Long code is coloured on the thread pool, and a diagram whose fence the text never closes
    // is drawn once it has rested: wait for them too.
    auto busy = [&] {
        if (ImageStore::instance().pending() > 0)
            return true;
        for (MdBlockWidget* block : preview.blockWidgets()) {
            if (auto* code = qobject_cast<CodeBlockWidget*>(block); code && code->highlightPending())
                return true;
            if (auto* diagram = qobject_cast<MermaidBlockWidget*>(block); diagram && diagram->isPending())
                return true;
        }
        return false;
    };
    while (busy() && waited.elapsed() < 15000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    settle();
    settle();
    return writePicture(
        *job, preview.size(), background, QFileInfo(job->input).fileName(),
        [&](QPainter& painter) { preview.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren); });
}
