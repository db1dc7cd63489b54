// The blocks a streamed reply is writing: a table gaining rows, a growing code block and a diagram
// whose fence is still open are updated in place, and each ends exactly as a view built from the
// whole text at once.
#include "diagrams/view/widgets/mermaid_diagram_view.h"
#include "markdown/markdown_preview.h"
#include "markdown/widgets/code_block.h"
#include "markdown/widgets/flow_selection.h"
#include "markdown/widgets/mermaid_view.h"
#include "markdown/widgets/table_view.h"
#include "markdown/widgets/text_flow.h"

#include <QPointer>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

using namespace quenda::markdown;

namespace {

constexpr int kWidth = 640;

template <class T> QList<T*> widgetsOf(const MarkdownPreview& view) {
    QList<T*> out;
    for (MdBlockWidget* w : view.blockWidgets())
        if (auto* t = qobject_cast<T*>(w))
            out << t;
    return out;
}

// Streams `full` into `view` `step` characters at a time, calling `check` after each delta with
// the text so far; the view is laid out and its posted work done as the event loop would.
template <class Check> void stream(MarkdownPreview& view, const QString& full, int step, Check check) {
    for (qsizetype end = step; end < full.size() + step; end += step) {
        const QString part = full.left(end);
        view.setText(part);
        view.resize(kWidth, view.heightForWidth(kWidth));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        view.resize(kWidth, view.heightForWidth(kWidth));
        view.settle();
        check(part);
    }
}

struct Fresh {
    std::unique_ptr<MarkdownPreview> view;
    explicit Fresh(const QString& text, QWidget* parent) {
        view = std::make_unique<MarkdownPreview>(text, MarkdownTheme::light(), MarkdownConfig{}, parent);
        view->resize(kWidth, view->heightForWidth(kWidth));
        view->show();
        view->settle();
    }
};

// The foreground colour of every character of a code block's shown text.
QStringList charColours(CodeBlockWidget* code) {
    QStringList out;
    QTextDocument* doc = code->codeView()->flow()->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            for (int i = 0; i < f.length(); ++i)
                out << f.charFormat().foreground().color().name();
        }
    return out;
}

} // namespace

// A table streamed a few characters at a time keeps its widget from its first body row on, each
// delta builds only the row being written, and it ends cell for cell where a fresh table puts it.
TEST(StreamingBlocks, TableGrowsRowByRowAndEndsAsAFreshOne) {
    const QString full = QStringLiteral(
        "Intro.\n\n| Name | Value | Note |\n|:--|--:|:-:|\n| alpha | 1 | ok |\n| beta | 22 | `x` |\n"
        "| gamma with a longer name | 333 | ~~no~~ |\n| delta | $x^2$ | [link](https://example.com) |\n\n"
        "After the table.");
    QWidget window;
    window.resize(kWidth, 800);
    auto* view = new MarkdownPreview(QString(), MarkdownTheme::light(), {}, &window);
    window.show();
    QPointer<TableWidget> table;
    int updates = 0;
    stream(*view, full, 3, [&](const QString& part) {
        const QList<TableWidget*> tables = widgetsOf<TableWidget>(*view);
        if (tables.isEmpty())
            return;
        ASSERT_EQ(tables.size(), 1);
        if (table && part.contains(QStringLiteral("| beta"))) {
            EXPECT_EQ(table.data(), tables[0])
                << "the table was built again after \"" << part.right(20).toStdString() << '"';
            ++updates;
        }
        table = tables[0];
    });
    ASSERT_TRUE(table);
    EXPECT_GT(updates, 20);
    // The header and the finished rows were kept by the last update.
    EXPECT_GE(table->keptRows(), 4);

    Fresh fresh(full, &window);
    QCoreApplication::processEvents();
    const QList<TableWidget*> freshTables = widgetsOf<TableWidget>(*fresh.view);
    ASSERT_EQ(freshTables.size(), 1);
    TableWidget* other = freshTables[0];
    EXPECT_EQ(table->copyText(), other->copyText());
    EXPECT_EQ(table->geometry(), other->geometry());
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c) {
            ASSERT_TRUE(table->cell(r, c) && other->cell(r, c));
            EXPECT_EQ(table->cell(r, c)->rect, other->cell(r, c)->rect) << r << "," << c;
            EXPECT_EQ(table->cell(r, c)->plainText(), other->cell(r, c)->plainText());
        }
    EXPECT_EQ(view->heightForWidth(kWidth), fresh.view->heightForWidth(kWidth));
    EXPECT_EQ(table->grab().toImage(), other->grab().toImage());

    // A changed header or alignment builds the table anew.
    view->setText(QStringLiteral("| A | B |\n|--|--|\n| 1 | 2 |\n"));
    view->settle();
    QPointer<TableWidget> first = widgetsOf<TableWidget>(*view).value(0);
    view->setText(QStringLiteral("| A | B |\n|--|--:|\n| 1 | 2 |\n"));
    view->settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    ASSERT_EQ(widgetsOf<TableWidget>(*view).size(), 1);
    EXPECT_EQ(widgetsOf<TableWidget>(*view)[0]->table().alignments.back(), MdTableAlign::right);
}

// A growing code block takes its colours from the thread pool: its new end may stay plain for a
// moment, each character ends in the colour a fresh highlight gives it, and a new line colours
// only from where the colours changed, not the whole block again.
TEST(StreamingBlocks, StreamedCodeEndsWithTheColoursOfAFreshHighlight) {
    const QString python = QStringLiteral(
        "import os\n\n\ndef walk(root: str) -> list[str]:\n    \"\"\"Every file below root.\"\"\"\n"
        "    out = []  # the paths\n    for base, _, names in os.walk(root):\n"
        "        out += [os.path.join(base, n) for n in names if not n.startswith('.')]\n"
        "    return sorted(out, key=len)\n");
    const QString cpp =
        QStringLiteral("#include <vector>\n// sum of squares\nint total(const std::vector<int>& v) {\n"
                       "    int s = 0;\n    for (int x : v) s += x * x; /* squares */\n    return s;\n}\n");
    const QString full =
        "Some code:\n\n```python\n" + python + "```\n\nAnd more:\n\n```cpp\n" + cpp + "```\n";
    QWidget window;
    window.resize(kWidth, 800);
    auto* view = new MarkdownPreview(QString(), MarkdownTheme::light(), {}, &window);
    window.show();
    stream(*view, full, 4, [&](const QString&) {
        // The event loop runs between deltas now and then, as it does while a reply streams.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    });
    const QList<CodeBlockWidget*> codes = widgetsOf<CodeBlockWidget>(*view);
    ASSERT_EQ(codes.size(), 2);
    for (CodeBlockWidget* code : codes)
        QTRY_VERIFY_WITH_TIMEOUT(!code->highlightPending(), 5000);

    Fresh fresh(full, &window);
    QCoreApplication::processEvents(); // the scroll areas show their bars
    const QList<CodeBlockWidget*> freshCodes = widgetsOf<CodeBlockWidget>(*fresh.view);
    ASSERT_EQ(freshCodes.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(codes[i]->code(), freshCodes[i]->code());
        EXPECT_FALSE(freshCodes[i]->colours().empty());
        EXPECT_EQ(codes[i]->colours(), freshCodes[i]->colours()) << i;
        EXPECT_EQ(charColours(codes[i]), charColours(freshCodes[i])) << i;
        EXPECT_EQ(codes[i]->grab().toImage(), freshCodes[i]->grab().toImage()) << i;
    }

    // One more line: the document changes only from the last line on.
    CodeBlockWidget* code = codes[1];
    const int before = int(code->code().size());
    const int lastLine = int(code->code().lastIndexOf('\n')) + 1;
    std::vector<int> changedFrom;
    QObject::connect(code->codeView()->flow()->document(), &QTextDocument::contentsChange,
                     [&](int from, int, int) { changedFrom.push_back(from); });
    code->setCode(code->code() + QStringLiteral("\nint twice(int y) { return 2 * y; } // doubled"));
    QTRY_VERIFY_WITH_TIMEOUT(!code->highlightPending(), 5000);
    ASSERT_FALSE(changedFrom.empty());
    EXPECT_GE(*std::min_element(changedFrom.begin(), changedFrom.end()), lastLine);
    // The new line is coloured: "int" is a type, the comment a comment.
    auto colourAt = [&](int pos) -> std::optional<QColor> {
        for (const ColourSpan& s : code->colours())
            if (pos >= s.start && pos < s.start + s.length)
                return s.color;
        return std::nullopt;
    };
    EXPECT_EQ(colourAt(before + 1), highlightColor(QStringLiteral("type"), false));
    EXPECT_EQ(colourAt(int(code->code().indexOf(QStringLiteral("// doubled")))),
              highlightColor(QStringLiteral("comment"), false));
}

// A diagram whose fence is still open shows its source as it arrives, in the same widget, and is
// drawn once the fence closes; a reply that stops inside the fence draws what it has a moment
// later. Either way it ends where a fresh view puts it.
TEST(StreamingBlocks, OpenDiagramShowsItsSourceUntilItsFenceCloses) {
    const QString diagram = QStringLiteral(
        "```mermaid\ngraph TD\n  A[Start] --> B{Check}\n  B -->|yes| C[Done]\n  B -->|no| D[Retry]\n"
        "  D --> A\n```\n");
    const QString full = "Before.\n\n" + diagram + "\nAfter the diagram.";
    QWidget window;
    window.resize(kWidth, 800);
    auto* view = new MarkdownPreview(QString(), MarkdownTheme::light(), {}, &window);
    window.show();
    QPointer<MermaidBlockWidget> block;
    int pendingDeltas = 0;
    stream(*view, full, 3, [&](const QString& part) {
        const QList<MermaidBlockWidget*> diagrams = widgetsOf<MermaidBlockWidget>(*view);
        if (diagrams.isEmpty())
            return;
        ASSERT_EQ(diagrams.size(), 1);
        MermaidBlockWidget* now = diagrams[0];
        const qsizetype open = part.indexOf(QStringLiteral("```mermaid"));
        const bool closed = part.indexOf(QStringLiteral("\n```"), open + 10) >= 0;
        if (!closed) {
            EXPECT_TRUE(now->isPending()) << part.right(20).toStdString();
            EXPECT_EQ(now->diagramView(), nullptr);
            if (block) {
                EXPECT_EQ(block.data(), now) << "the open diagram was built again";
            }
            ++pendingDeltas;
        } else {
            EXPECT_FALSE(now->isPending());
            EXPECT_NE(now->diagramView(), nullptr);
        }
        block = now;
    });
    EXPECT_GT(pendingDeltas, 20);
    ASSERT_TRUE(block);
    EXPECT_FALSE(block->isPending());
    EXPECT_EQ(block->source().toStdString(), diagram.mid(11, diagram.size() - 11 - 5).toStdString());

    Fresh fresh(full, &window);
    const QList<MermaidBlockWidget*> freshDiagrams = widgetsOf<MermaidBlockWidget>(*fresh.view);
    ASSERT_EQ(freshDiagrams.size(), 1);
    EXPECT_EQ(block->geometry(), freshDiagrams[0]->geometry());
    EXPECT_EQ(view->heightForWidth(kWidth), fresh.view->heightForWidth(kWidth));

    // The reply stops inside the fence: the source on show is drawn once it has rested.
    const QString cut = "Before.\n\n" + diagram.left(diagram.indexOf(QStringLiteral("  D --> A")));
    view->setText(cut);
    view->settle();
    MermaidBlockWidget* open = widgetsOf<MermaidBlockWidget>(*view).value(0);
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->isPending());
    QTRY_VERIFY_WITH_TIMEOUT(!open->isPending(), MermaidBlockWidget::kPendingDrawMs * 10);
    ASSERT_NE(open->diagramView(), nullptr);
    EXPECT_FALSE(open->diagramView()->error().has_value());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    view->resize(kWidth, view->heightForWidth(kWidth));
    view->settle();
    Fresh freshCut(cut, &window);
    QTRY_VERIFY_WITH_TIMEOUT(!widgetsOf<MermaidBlockWidget>(*freshCut.view).value(0)->isPending(),
                             MermaidBlockWidget::kPendingDrawMs * 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    freshCut.view->resize(kWidth, freshCut.view->heightForWidth(kWidth));
    freshCut.view->settle();
    EXPECT_EQ(open->geometry(), widgetsOf<MermaidBlockWidget>(*freshCut.view).value(0)->geometry());
}
