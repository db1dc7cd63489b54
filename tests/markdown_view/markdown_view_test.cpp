// The Markdown view: blocks and their numbering, code folding and copying, selection across
// blocks, links, tables, formulas, diagrams, and the cheap rebuild of a streamed reply.
#include "diagrams/view/widgets/mermaid_diagram_view.h"
#include "markdown/highlight/highlight_cache.h"
#include "markdown/markdown_preview.h"
#include "markdown/widgets/code_block.h"
#include "markdown/widgets/flow_builder.h"
#include "markdown/widgets/latex_view.h"
#include "markdown/widgets/mermaid_view.h"
#include "markdown/widgets/render_cache.h"
#include "markdown/widgets/table_view.h"
#include "markdown/widgets/text_flow.h"
#include "support/wait.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace quenda::markdown;

namespace {

QString fence(const QString& language, int lines) {
    QStringList body;
    for (int i = 1; i <= lines; ++i)
        body << QStringLiteral("line %1").arg(i);
    return "```" + language + "\n" + body.join('\n') + "\n```\n";
}

// Owns a preview sized to its height at a 700 px width, shown and settled, so a test can read
// laid-out widgets right after construction.
struct Shown {
    std::unique_ptr<MarkdownPreview> view;
    explicit Shown(const QString& text, MarkdownTheme theme = MarkdownTheme::light(),
                   MarkdownConfig config = {}) {
        view = std::make_unique<MarkdownPreview>(text, theme, config);
        view->resize(700, view->heightForWidth(700));
        view->show();
        view->settle();
    }
    // Keeps the view's block widgets that qobject_cast to T, in view order.
    template <class T> QList<T*> widgets() const {
        QList<T*> out;
        for (MdBlockWidget* w : view->blockWidgets())
            if (auto* t = qobject_cast<T*>(w))
                out << t;
        return out;
    }
};

TEST(MarkdownView, NumbersCodeBlocksWithoutDiagramsAndRestoresUnfolding) {
    const QString text =
        fence("python", 20) + "\n" + "```mermaid\ngraph TD\nA-->B\n```\n\n" + fence("cpp", 20);
    QHash<int, bool> states;
    MarkdownConfig config;
    // The callback receives the index of a code block among code blocks only. The mermaid block
    // takes no number, so the third block widget is reported as index 1.
    auto record = [&](int index, bool expanded) { states[index] = expanded; };
    {
        MarkdownPreview view(text, MarkdownTheme::light(), config);
        view.setOnCodeBlockToggle(record);
        view.settle();
        ASSERT_EQ(view.blockWidgets().size(), 3);
        auto* second = qobject_cast<CodeBlockWidget*>(view.blockWidgets()[2]);
        ASSERT_TRUE(second);
        EXPECT_FALSE(second->isExpanded());
        // The toggle fires the callback while the view is alive. The view is destroyed at the
        // closing brace, before the recorded states are compared.
        second->toggle();
    }
    EXPECT_EQ(states, (QHash<int, bool>{{1, true}}));
    MarkdownPreview again(text, MarkdownTheme::light(), config);
    // The states are handed over before settle, so they apply when the blocks are built. Block 0
    // has no entry and stays folded.
    again.setCodeBlockStates(states);
    again.settle();
    EXPECT_FALSE(qobject_cast<CodeBlockWidget*>(again.blockWidgets()[0])->isExpanded());
    EXPECT_TRUE(qobject_cast<CodeBlockWidget*>(again.blockWidgets()[2])->isExpanded());
    EXPECT_TRUE(qobject_cast<MermaidBlockWidget*>(again.blockWidgets()[1]));
}

TEST(MarkdownView, FoldsLongCodeAndCopiesAllOfIt) {
    struct Case {
        int lines;
        bool folds;
        QString bar;
    } cases[] = {{15, false, {}},
                 {16, true, QStringLiteral("展开代码 (还有 1 行)")},
                 {40, true, QStringLiteral("展开代码 (还有 25 行)")}};
    // Folding starts above 15 lines. A folded block shows 15 lines and its bar counts the rest, so
    // 16 lines leave 1 hidden and 40 lines leave 25.
    for (const Case& c : cases) {
        Shown shown(fence("rust", c.lines));
        auto* code = shown.widgets<CodeBlockWidget>().value(0);
        ASSERT_TRUE(code);
        EXPECT_EQ(code->foldApplies(), c.folds) << c.lines;
        EXPECT_EQ(code->foldText(), c.bar) << c.lines;
        // The shown text keeps min(lines, 15) lines, while the clipboard copy just below must hold
        // every line.
        EXPECT_EQ(code->shownText().count('\n') + 1, std::min(c.lines, 15)) << c.lines;
        const int foldedHeight = code->height();
        code->copyButton()->copy();
        EXPECT_EQ(QApplication::clipboard()->text().count('\n') + 1, c.lines);
        EXPECT_TRUE(code->copyButton()->copied());
        if (c.folds) {
            // Unfolding grows the block and the view lays out again around it.
            code->toggle();
            EXPECT_EQ(code->foldText(), QStringLiteral("收起代码"));
            // The event is processed first, so the view learns of the taller block. The view is
            // then resized to its new heightForWidth and settled.
            QApplication::processEvents();
            shown.view->resize(700, shown.view->heightForWidth(700));
            shown.view->settle();
            EXPECT_GT(code->height(), foldedHeight);
        }
    }
}

TEST(MarkdownView, UnknownLanguageIsPlainWithItsBadge) {
    Shown shown(fence("nosuchlanguage", 3));
    auto* code = shown.widgets<CodeBlockWidget>().value(0);
    ASSERT_TRUE(code);
    // An unrecognised fence language gives no colour spans, but the badge keeps the language as it
    // was written.
    EXPECT_TRUE(code->colours().empty());
    EXPECT_EQ(code->language(), QStringLiteral("nosuchlanguage"));
}

// A known language is coloured by the palette of the code background: light on a light theme,
// dark on a dark one; the colours follow the code when a streamed block grows.
TEST(MarkdownView, KnownLanguageIsColouredInBothThemes) {
    const QString code = QStringLiteral("def f(x):\n    y = \"s\"  # note");
    for (bool dark : {false, true}) {
        Shown shown("```python\n" + code + "\n```\n", dark ? MarkdownTheme::dark() : MarkdownTheme::light());
        auto* block = shown.widgets<CodeBlockWidget>().value(0);
        ASSERT_TRUE(block);
        // Returns the colour of the first span that covers a character offset of the code, or
        // nullopt for uncoloured text such as the name y.
        auto colourAt = [&](int pos) -> std::optional<QColor> {
            for (const ColourSpan& s : block->colours())
                if (pos >= s.start && pos < s.start + s.length)
                    return s.color;
            return std::nullopt;
        };
        EXPECT_EQ(colourAt(0), QColor(dark ? 0xC678DD : 0xD73A49)) << dark;                 // def
        EXPECT_EQ(colourAt(code.indexOf('"')), QColor(dark ? 0x98C379 : 0x032F62)) << dark; // "s"
        EXPECT_EQ(colourAt(code.indexOf('#')), QColor(dark ? 0x5C6370 : 0x6A737D)) << dark; // # note
        EXPECT_FALSE(colourAt(code.indexOf('y'))) << dark;                                  // a name
        // A grown block is coloured on the thread pool; its new end is plain until then.
        block->setCode(code + QStringLiteral("\nimport os"));
        // The colours arrive from the thread pool, so this polls for up to 5000 ms. Offset
        // code.size() + 1 is the first character after the added newline, where "import" starts.
        QTRY_COMPARE_WITH_TIMEOUT(colourAt(int(code.size()) + 1),
                                  std::optional<QColor>(QColor(dark ? 0xC678DD : 0xD73A49)),
                                  5000); // import
    }
}

TEST(MarkdownView, SelectionRunsAcrossBlocksAndCopiesAsText) {
    Shown shown("# Title\n\nSome `code` and $x^2$ here.\n\n```\nint a;\n```\n\n- one\n- two\n");
    // The copied text joins blocks with newlines and drops Markdown markers such as "#", backticks
    // and list bullets. Formula source keeps its dollar signs.
    shown.view->selectAll();
    EXPECT_EQ(shown.view->selectedText(),
              QStringLiteral("Title\nSome code and $x^2$ here.\nint a;\none\ntwo"));
    shown.view->clearSelection();
    EXPECT_FALSE(shown.view->hasSelection());
    // Dragging from the middle of the title into the list.
    const std::vector<TextFlow*> flows = shown.view->flows();
    // The code block is not among the flows, yet a drag across flows still takes in its text.
    ASSERT_EQ(flows.size(), 4u);
    const QPointF from = flows[0]->rect.topLeft() + QPointF(1, flows[0]->rect.height() / 2);
    const QPointF to =
        flows[2]->rect.topLeft() + QPointF(flows[2]->rect.width() - 2, flows[2]->rect.height() / 2);
    QTest::mousePress(shown.view.get(), Qt::LeftButton, {}, from.toPoint());
    // The move carries the left button in its button state, so the view handles it as a drag from
    // the press. The drag ends at the right edge of the third flow, so the selection stops after
    // "one".
    QMouseEvent move(QEvent::MouseMove, to, shown.view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(shown.view.get(), &move);
    QTest::mouseRelease(shown.view.get(), Qt::LeftButton, {}, to.toPoint());
    EXPECT_EQ(shown.view->selectedText(), QStringLiteral("Title\nSome code and $x^2$ here.\nint a;\none"));
}

// The point of the first character of `flow` whose link is not empty.
std::optional<QPoint> linkPoint(const TextFlow* flow) {
    // Scans the flow on a grid, 2 px across and 4 px down, starting at (1, 2). The first point
    // with a link is shifted by the flow's top-left into view coordinates.
    for (qreal x = 1; x < flow->rect.width(); x += 2)
        for (qreal y = 2; y < flow->rect.height(); y += 4)
            if (!flow->linkAt(QPointF(x, y)).isEmpty())
                return (flow->rect.topLeft() + QPointF(x, y)).toPoint();
    return std::nullopt;
}

TEST(MarkdownView, LinksOpenOnlyWebAndMailAddresses) {
    struct Case {
        QString url;
        bool opens;
    } cases[] = {{QStringLiteral("https://example.com/a?b=1"), true},
                 {QStringLiteral("mailto:someone@example.com"), true},
                 {QStringLiteral("javascript:alert(1)"), false},
                 {QStringLiteral("file:///etc/passwd"), false},
                 {QStringLiteral("relative/page.md"), false}};
    // Every link must be findable and clickable. Only the https and mailto URLs reach onLinkTap;
    // the others are clicked without it being called.
    for (const Case& c : cases) {
        QStringList tapped;
        MarkdownConfig config;
        config.onLinkTap = [&](const QString& url) { tapped << url; };
        Shown shown(QStringLiteral("see [the page](%1) now").arg(c.url), MarkdownTheme::light(), config);
        const auto at = linkPoint(shown.view->flows().at(0));
        ASSERT_TRUE(at) << c.url.toStdString();
        QTest::mouseClick(shown.view.get(), Qt::LeftButton, {}, *at);
        EXPECT_EQ(tapped, c.opens ? QStringList{c.url} : QStringList{}) << c.url.toStdString();
    }
    // A footnote reference looks like a link but does nothing.
    QStringList tapped;
    MarkdownConfig config;
    config.onLinkTap = [&](const QString& url) { tapped << url; };
    Shown note(QStringLiteral("text[^1] more"), MarkdownTheme::light(), config);
    // The reference is drawn as "[1]", but no point of it carries a link, so linkPoint finds
    // nothing.
    EXPECT_FALSE(linkPoint(note.view->flows().at(0)));
    EXPECT_TRUE(note.view->flows().at(0)->plainText().contains("[1]"));
}

TEST(MarkdownView, ListsNumberFromTheirStartAndEmojiShow) {
    // The list keeps its start number 3, and the fourth flow is the emoji paragraph, after the
    // three items. Known shortcodes become emoji, and the unknown one stays as written.
    Shown shown("3. a\n4. b\n5. c\n\n:heart: :nosuchname: :rocket:\n");
    EXPECT_EQ(shown.view->flows().at(3)->plainText(), QStringLiteral("\u2764\uFE0F :nosuchname: 🚀"));
    EXPECT_EQ(emojiFor(QStringLiteral("warning")), QStringLiteral("\u26A0\uFE0F"));
}

TEST(MarkdownView, TableRowsStripeFromTheFirstBodyRow) {
    const QString text = "| a | b |\n|:-|-:|\n| 1 | 2 |\n| 3 | 4 |\n";
    // copyWith applies the lambda to a copy of the light theme. Row 0 is the header; the stripes
    // start at row 1 with the odd colour and row 2 takes the even one.
    MarkdownTheme theme = MarkdownTheme::light().copyWith([](MarkdownTheme& t) {
        t.tableOddRowBackground = QColor(Qt::red);
        t.tableEvenRowBackground = QColor(Qt::green);
    });
    Shown striped(text, theme);
    auto* table = striped.widgets<TableWidget>().value(0);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rowBackground(0), theme.tableHeaderBackground);
    EXPECT_EQ(table->rowBackground(1), QColor(Qt::red));
    EXPECT_EQ(table->rowBackground(2), QColor(Qt::green));
    // The ":-|-:" delimiter row right-aligns the second column, which is read here from a header
    // cell.
    EXPECT_EQ(table->cell(0, 1)->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    // Cells are separated by tabs and rows by newlines, with the header included.
    EXPECT_EQ(table->copyText(), QStringLiteral("a\tb\n1\t2\n3\t4"));
    Shown plain(text);
    // The unchanged light theme sets no stripe colours, so rowBackground tests false for body
    // rows.
    EXPECT_FALSE(plain.widgets<TableWidget>().value(0)->rowBackground(1));
    EXPECT_FALSE(plain.widgets<TableWidget>().value(0)->rowBackground(2));
}

TEST(MarkdownView, FormulasDrawOrShowTheirSource) {
    // The second display formula stops in the middle of a fraction. The inline formulas become
    // objects inside the paragraph flow, the broken one included.
    Shown shown("$$\n\\frac{a}{b}\n$$\n\n$$\n\\frac{a}{\n$$\n\nInline $\\alpha$ and $\\frac{x$ too.\n");
    const auto formulas = shown.widgets<LatexWidget>();
    ASSERT_EQ(formulas.size(), 2);
    EXPECT_FALSE(formulas[0]->hasError());
    EXPECT_TRUE(formulas[1]->hasError());
    // A height above 32 px shows that the fraction is drawn rather than shown as one line of
    // source.
    EXPECT_GT(formulas[0]->height(), 32);
    const std::vector<TextFlow*> flows = shown.view->flows();
    ASSERT_EQ(flows.back()->objects().size(), 2u);
    EXPECT_EQ(flows.back()->plainText(), QStringLiteral("Inline $\\alpha$ and $\\frac{x$ too."));
}

TEST(MarkdownView, DiagramBlockShowsErrorsSourceAndExportsOpaquePng) {
    QByteArray saved;
    MarkdownConfig config;
    // The export callback receives PNG bytes; the test keeps the last call's bytes.
    config.onSaveDiagramImage = [&](const QByteArray& png) { saved = png; };
    Shown shown("```mermaid\nnotadiagram at all\n```\n\n```mermaid\ngraph LR\nA[Start]-->B[End]\n```\n",
                MarkdownTheme::dark(), config);
    const auto diagrams = shown.widgets<MermaidBlockWidget>();
    ASSERT_EQ(diagrams.size(), 2);
    // The unparsable diagram shows an error widget, yet it keeps the same source and export
    // buttons as a good diagram.
    ASSERT_TRUE(diagrams[0]->diagramView()->errorWidget());
    EXPECT_EQ(diagrams[0]->leftButton()->label(), QStringLiteral("源码"));
    EXPECT_EQ(diagrams[0]->rightButton()->label(), QStringLiteral("导出图片"));
    EXPECT_EQ(mermaidErrorText(quenda::diagrams::MermaidDiagramErrorType::unsupportedDiagram),
              QStringLiteral("暂不支持该图表类型"));

    MermaidBlockWidget* good = diagrams[1];
    good->exportImage();
    ASSERT_FALSE(saved.isEmpty());
    const QImage image = QImage::fromData(saved, "PNG");
    ASSERT_FALSE(image.isNull());
    // The export is painted on the theme's code-block background without alpha, so the corner
    // pixel is exactly that colour.
    EXPECT_EQ(image.pixelColor(0, 0), MarkdownTheme::dark().codeBlockBackground);
    EXPECT_FALSE(image.hasAlphaChannel());

    good->setShowSource(true);
    EXPECT_EQ(good->leftButton()->label(), QStringLiteral("复制"));
    EXPECT_EQ(good->rightButton()->label(), QStringLiteral("渲染图"));
    // Copies the source without its fences and switches the left label to its copied state. Hiding
    // the source below resets that state and the label.
    good->copySource();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("graph LR\nA[Start]-->B[End]"));
    EXPECT_EQ(good->leftButton()->label(), QStringLiteral("已复制"));
    good->setShowSource(false);
    EXPECT_FALSE(good->copied());
    EXPECT_EQ(good->leftButton()->label(), QStringLiteral("源码"));
}

TEST(MarkdownView, StreamingKeepsLeadingBlocksAndGrowsCodeInPlace) {
    const QString full =
        "# Streamed\n\nFirst paragraph with $x$.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```cpp\nint main() {\n"
        "  return 0;\n}\n```\n\nTail text.";
    MarkdownPreview view(QString(), MarkdownTheme::light(), {});
    view.resize(600, 400);
    QPointer<MdBlockWidget> table;
    QPointer<MdBlockWidget> code;
    // Feeds the reply in 4-character steps, running up to 3 past the end so the whole text is fed
    // too. Each step sets the text, lays out and settles.
    for (int end = 4; end <= full.size() + 3; end += 4) {
        const QString part = full.left(end);
        view.setText(part);
        view.resize(600, view.heightForWidth(600));
        view.settle();
        for (MdBlockWidget* w : view.blockWidgets()) {
            // The table is checked only once the text reaches the code fence. From then on, the
            // same table widget must survive every rebuild.
            if (qobject_cast<TableWidget*>(w) && part.contains("```")) {
                if (table) {
                    EXPECT_EQ(table.data(), w) << "the finished table was built again at " << end;
                }
                table = w;
            }
            // The code widget must stay the same object from its first appearance, and every
            // partial code must be a substring of the full reply.
            if (auto* c = qobject_cast<CodeBlockWidget*>(w)) {
                if (code) {
                    EXPECT_EQ(code.data(), w) << "the growing code block was replaced at " << end;
                }
                code = c;
                EXPECT_TRUE(full.contains(c->code()));
            }
        }
    }
    ASSERT_TRUE(table);
    ASSERT_TRUE(code);
    EXPECT_EQ(qobject_cast<CodeBlockWidget*>(code.data())->code(),
              QStringLiteral("int main() {\n  return 0;\n}"));
    EXPECT_GE(view.keptBlocks(), 4);
    // Several texts before a layout cost one rebuild, of the last text.
    view.setText("a");
    // No layout runs between the two setText calls, and the blank line in "b\n\nc" splits it into
    // two blocks.
    view.setText("b\n\nc");
    EXPECT_EQ(view.blockCount(), 2);
}

// A dark reply has no light patches: the sideways scroll bars of wide code and tables, the area
// behind a diagram and the box of an image that failed all stay dark.
TEST(MarkdownView, DarkReplyControlsStayDark) {
    const MarkdownTheme dark = MarkdownTheme::dark();
    // A 300-character line and six 20-character cells are wider than the 700 px view, so the code
    // block and the table each get a horizontal scroll bar.
    const QString wide = QString(QStringLiteral("x")).repeated(300);
    const QString cell = QString(QStringLiteral("y")).repeated(20);
    const QString row = "| " + QStringList(6, cell).join(" | ") + " |\n";
    Shown shown("```python\nprint('" + wide + "')\n```\n\n" + row + "|---|---|---|---|---|---|\n" + row +
                    "\n"
                    "```mermaid\ngraph TD\nA[Start]-->B[End]\n```\n\n![missing](docs/logo.png)\n",
                dark);
    // On a dark bubble, as in the app.
    QPalette palette = shown.view->palette();
    // The view gets a dark window colour and fills its background, so the grab shows dark wherever
    // no control paints over it.
    palette.setColor(QPalette::Window, QColor(0x1E1F22));
    shown.view->setPalette(palette);
    shown.view->setAutoFillBackground(true);
    QApplication::processEvents(); // the scroll areas show their bars
    const QImage image = shown.view->grab().toImage();
    // A colour counts as dark when its relative luminance is below 0.2.
    auto isDark = [](QColor c) { return relativeLuminance(c) < 0.2; };

    int bars = 0;
    for (QScrollBar* bar : shown.view->findChildren<QScrollBar*>()) {
        if (bar->orientation() != Qt::Horizontal || !bar->isVisibleTo(shown.view.get()))
            continue;
        ++bars;
        // The track right of the handle (the handle sits at the left end).
        const QRect r(bar->mapTo(shown.view.get(), QPoint(0, 0)), bar->size());
        // The point 12 px in from the bar's right end, on its centre line, lies on the track.
        const QPoint track(r.right() - 12, r.center().y());
        EXPECT_TRUE(isDark(image.pixelColor(track)))
            << image.pixelColor(track).name().toStdString() << " in "
            << bar->parentWidget()->parentWidget()->parentWidget()->metaObject()->className();
        EXPECT_LE(bar->sizeHint().height(), 10);
    }
    EXPECT_EQ(bars, 2); // the code block's and the table's

    const auto diagrams = shown.widgets<MermaidBlockWidget>();
    ASSERT_EQ(diagrams.size(), 1);
    QWidget* area = diagrams[0]->diagramView();
    // Four pixels inside the diagram area, mapped to view coordinates, must show the theme's code
    // background exactly.
    const QPoint corner = area->mapTo(shown.view.get(), QPoint(4, 4));
    EXPECT_EQ(image.pixelColor(corner), dark.codeBlockBackground)
        << image.pixelColor(corner).name().toStdString();

    // The failed image's box: the last flow holds it.
    const std::vector<TextFlow*> flows = shown.view->flows();
    ASSERT_FALSE(flows.empty());
    // Ten pixels inside the last flow, which holds the image whose relative path failed to load.
    const QPoint box = flows.back()->rect.topLeft().toPoint() + QPoint(10, 10);
    EXPECT_TRUE(isDark(image.pixelColor(box))) << image.pixelColor(box).name().toStdString();
}

// A streamed reply lays out only what changed; wherever the stream stops, every block sits where a
// view built from the whole text at once puts it (growing code, tables, formulas, lists, quotes).
TEST(MarkdownView, StreamedLayoutMatchesAFreshOne) {
    // QUENDA_SOURCE_DIR is pasted in front of the fixture path at compile time. The fixture is
    // read as UTF-8, and extra code, quote and list text is appended.
    QFile file(QStringLiteral(QUENDA_SOURCE_DIR "/tests/markdown_view/fixtures/rich_reply.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString full = QString::fromUtf8(file.readAll()) +
                         "\n```cpp\nint main() {\n  for (int i = 0; i < 3; ++i)\n    work(i);\n}\n```\n\n"
                         "> quoted\n> - item with `code`\n\nlast words";
    // Lists each flow's position and height, then each block widget's class, position and size.
    // Two equal lists mean the same layout for every block.
    auto geometry = [](MarkdownPreview& view) {
        QStringList out;
        for (TextFlow* flow : view.flows())
            out << QStringLiteral("flow %1,%2 %3")
                       .arg(flow->rect.x())
                       .arg(flow->rect.y())
                       .arg(flow->rect.height());
        for (MdBlockWidget* w : view.blockWidgets())
            out << QStringLiteral("%1 %2,%3 %4x%5")
                       .arg(w->metaObject()->className())
                       .arg(w->x())
                       .arg(w->y())
                       .arg(w->width())
                       .arg(w->height());
        return out;
    };
    QWidget window;
    window.resize(640, 800);
    // The streamed view is owned by the window, and each fresh view below is built in the same
    // window for comparison.
    auto* streamed = new MarkdownPreview(QString(), MarkdownTheme::light(), {}, &window);
    window.show();
    int checked = 0;
    for (int end = 7; end < full.size() + 7; end += 7) {
        const QString part = full.left(end);
        streamed->setText(part);
        streamed->resize(640, streamed->heightForWidth(640));
        // Layout requests posted by the first resize are delivered here, and the height is read
        // and applied again afterwards.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        streamed->resize(640, streamed->heightForWidth(640));
        streamed->settle();
        // Compares only every 91 characters, every thirteenth step of 7, and at the end, because
        // each check builds a whole fresh view.
        if (end % 91 != 0 && end < full.size())
            continue;
        ++checked;
        MarkdownPreview fresh(part, MarkdownTheme::light(), {}, &window);
        fresh.resize(640, fresh.heightForWidth(640));
        fresh.settle();
        ASSERT_EQ(streamed->heightForWidth(640), fresh.heightForWidth(640)) << "after " << end;
        ASSERT_EQ(geometry(*streamed), geometry(fresh)) << "after " << end;
    }
    EXPECT_GT(checked, 10);
    // A code block that unfolds moves everything after it.
    MarkdownPreview fresh(full, MarkdownTheme::light(), {}, &window);
    fresh.resize(640, fresh.heightForWidth(640));
    fresh.settle();
    const int before = streamed->heightForWidth(640);
    // The first block widget must be a code block. Adding lines to it makes it taller without a
    // new setText.
    auto* code = qobject_cast<CodeBlockWidget*>(streamed->blockWidgets().first());
    ASSERT_TRUE(code);
    code->setCode(code->code() + "\nmore()\nand_more()");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_GT(streamed->heightForWidth(640), before);
    streamed->resize(640, streamed->heightForWidth(640));
    streamed->settle();
    // The last flow must move down by exactly as much as the whole view grew, compared with a
    // fresh view of the text without the added lines.
    EXPECT_EQ(streamed->flows().back()->rect.bottom() - fresh.flows().back()->rect.bottom(),
              streamed->heightForWidth(640) - fresh.heightForWidth(640));
}

// A reply built again (its message scrolled back into view) takes its code colours from the shared
// cache: the grammar does not run again, and a long block, which is otherwise coloured later on the
// thread pool, is coloured at once. A streamed block keeps only its latest text in the cache.
TEST(CodeColours, RebuiltRepliesReuseHighlightsAndStreamingKeepsOnlyTheLatest) {
    // The cache is shared, so it is cleared here for runs() to count only this test's grammar
    // runs.
    HighlightCache& cache = HighlightCache::instance();
    cache.clear();
    QString longCode;
    // Lines are added until the code reaches 6000 characters, long enough for its first colouring
    // to happen on the thread pool, which is why the test waits for it.
    for (int i = 0; longCode.size() < 6000; ++i)
        longCode += QStringLiteral("fn step%1(x: u32) -> u32 { x * %1 + 1 } // step\n").arg(i);
    const QString text = QStringLiteral("Some code:\n\n```python\nprint('hi')  # greet\n```\n\n```rust\n") +
                         longCode + QStringLiteral("```\n");
    std::vector<ColourSpan> shortColours, longColours;
    {
        Shown first(text);
        const auto blocks = first.widgets<CodeBlockWidget>();
        ASSERT_EQ(blocks.size(), 2);
        ASSERT_TRUE(quenda::test::waitUntil([&] { return !blocks[1]->colours().empty(); }, 10000));
        shortColours = blocks[0]->colours();
        longColours = blocks[1]->colours();
        ASSERT_FALSE(shortColours.empty());
    }
    // One grammar run for each of the two blocks.
    EXPECT_EQ(cache.runs(), 2);
    // This view is never shown or resized; settle alone builds its blocks.
    MarkdownPreview again(text, MarkdownTheme::light(), {});
    again.settle();
    QList<CodeBlockWidget*> blocks;
    for (MdBlockWidget* w : again.blockWidgets())
        if (auto* c = qobject_cast<CodeBlockWidget*>(w))
            blocks << c;
    ASSERT_EQ(blocks.size(), 2);
    auto same = [](const std::vector<ColourSpan>& a, const std::vector<ColourSpan>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const ColourSpan& x, const ColourSpan& y) {
                              return x.start == y.start && x.length == y.length && x.color == y.color;
                          });
    };
    EXPECT_TRUE(same(blocks[0]->colours(), shortColours));
    // runs() staying at 2 shows that both blocks took their colours from the cache.
    EXPECT_TRUE(same(blocks[1]->colours(), longColours)); // without a turn of the event loop
    EXPECT_EQ(cache.runs(), 2);

    // Streaming a block line by line: every partial text is coloured, only the last one is kept.
    const int kept = cache.size();
    CodeBlockWidget* grown = blocks[0];
    QString code = grown->code();
    for (int i = 0; i < 30; ++i) {
        code += QStringLiteral("\nprint(%1)").arg(i);
        grown->setCode(code);
        // Every partial text has colours as soon as setCode returns, before the pool has coloured
        // the new lines.
        ASSERT_FALSE(grown->colours().empty()) << i;
    }
    // The grown text is coloured on the thread pool.
    ASSERT_TRUE(quenda::test::waitUntil([&] { return !grown->highlightPending(); }, 10000));
    // The cache holds as many entries as before streaming, so each newer text replaced the earlier
    // one.
    EXPECT_EQ(cache.size(), kept); // the first text was replaced by the last
    // Entries are looked up by the shown text and the language.
    EXPECT_TRUE(cache.find(grown->shownText(), QStringLiteral("python")));
    cache.clear();
}

TEST(CodeColours, InnermostClassWinsAndNamesFallBack) {
    HighlightResult result;
    // The outer node covers offsets 0 to 9. Inside it are a "title.function" node at 2 to 4 and an
    // unnamed group at 6 to 7 that holds a "string" at offset 6.
    HighlightNode outer{QStringLiteral("function"), 0, 10, {}};
    outer.children.push_back({QStringLiteral("title.function"), 2, 3, {}});
    outer.children.push_back({QString(), 6, 2, {{QStringLiteral("string"), 6, 1, {}}}});
    result.nodes.push_back(outer);
    result.nodes.push_back({QStringLiteral("nosuchclass"), 12, 2, {}});
    // Flattened with the light palette over 20 characters of text.
    const auto spans = flattenHighlight(result, false, 20);
    const QColor fn(0x6F42C1), str(0x032F62), other(0x24292E);
    auto colourAt = [&](int pos) -> std::optional<QColor> {
        for (const ColourSpan& s : spans)
            if (pos >= s.start && pos < s.start + s.length)
                return s.color;
        return std::nullopt;
    };
    EXPECT_EQ(colourAt(0), fn);
    // "title.function" takes the colour of "title", which equals the function colour.
    EXPECT_EQ(colourAt(3), fn); // "title" of the light palette
    EXPECT_EQ(colourAt(6), str);
    EXPECT_EQ(colourAt(7), fn); // the group without a class inherits
    // The unknown class gets the default text colour, and offset 11 lies between nodes, so no span
    // covers it.
    EXPECT_EQ(colourAt(12), other);
    EXPECT_FALSE(colourAt(11));
    EXPECT_EQ(highlightColor(QStringLiteral("keyword"), true), QColor(0xC678DD));
    EXPECT_EQ(highlightColor(QStringLiteral("meta string"), true), QColor(0x61AFEF));
}

} // namespace

// Leaving a conversation forgets the shared laid-out formulas, diagrams and highlighted code. A view
// still on screen keeps drawing what it showed, and a view built afterwards lays everything out
// again to the same picture.
TEST(MarkdownView, ReleasedRenderCachesLeaveViewsOnScreenIntact) {
    // The text has one of each cached kind: an inline and a display formula, highlighted code and
    // a diagram.
    const QString text =
        QStringLiteral("Intro with $\\frac{a}{b}$ inline.\n\n$$\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}$$\n\n"
                       "```python\ndef f(x):\n    return x  # note\n```\n\n"
                       "```mermaid\nflowchart LR\n  A[Start] --> B{Check}\n  B -->|yes| C[Done]\n```\n");
    Shown before(text);
    const QImage first = before.view->grab().toImage();
    // Building the view fills the highlight cache; releaseRenderCaches then empties it.
    EXPECT_GT(HighlightCache::instance().bytes(), 0);
    releaseRenderCaches();
    EXPECT_EQ(HighlightCache::instance().bytes(), 0);
    before.view->update();
    // A repaint after the release must give the same pixels as before it.
    EXPECT_EQ(before.view->grab().toImage(), first);
    Shown after(text);
    // A view built after the release lays everything out again and must give the same picture.
    EXPECT_EQ(after.view->grab().toImage(), first);
}

// A reply is as wide as its widest block: a table measured at the reply's full width and then given
// exactly that width lays out the same columns. Its columns were capped by the narrower width, so a
// long unbreakable word in the last column was cut and the table stopped short of the reply.
TEST(MarkdownView, TableGivenItsNaturalWidthKeepsItsColumns) {
    const QFontMetricsF metrics(MarkdownTheme::light().textStyle.font());
    QString word = QStringLiteral("Pneumono");
    // Adds "ultra" until the word is wider than 400 px in the body font, so it cannot wrap.
    while (metrics.horizontalAdvance(word) < 400)
        word += QStringLiteral("ultra");
    const QString text = "| Key | Value |\n|---|---|\n| a | " + word + " |\n| b | short |\n";
    MarkdownPreview view(text, MarkdownTheme::light(), MarkdownConfig{});
    // The view is given exactly the width naturalWidth(1000) reports.
    const int natural = view.naturalWidth(1000);
    view.resize(natural, view.heightForWidth(natural));
    view.show();
    view.settle();
    auto* table = qobject_cast<TableWidget*>(view.blockWidgets().value(0));
    ASSERT_TRUE(table);
    TextFlow* last = table->cell(1, 1);
    ASSERT_TRUE(last);
    // The last cell's unbounded natural width must fit its rect, with 1 px allowed for rounding.
    EXPECT_LE(last->naturalWidth(1e6), last->rect.width() + 1) << "the word is cut";
    // The table's size hint may fall short of its width by at most 2 px.
    EXPECT_GE(table->sizeHint().width(), table->width() - 2) << "the table stops short of the reply";
    EXPECT_LE(table->sizeHint().width(), table->width());
}

// Models break lines inside table cells with <br>: the cell shows two lines and copies them as such.
TEST(MarkdownView, BreakInATableCellStartsANewLineInTheCell) {
    Shown shown("| Step | Details |\n|---|---|\n| 1 | First line<br>Second line |\n");
    auto* table = shown.widgets<TableWidget>().value(0);
    ASSERT_TRUE(table);
    const QFontMetricsF metrics(MarkdownTheme::light().textStyle.font());
    // A cell taller than 1.5 line heights holds two lines. copyText keeps the break as a newline
    // inside the row.
    EXPECT_GT(table->cell(1, 1)->rect.height(), 1.5 * metrics.height());
    EXPECT_EQ(table->copyText(), QStringLiteral("Step\tDetails\n1\tFirst line\nSecond line"));
}
