// The native highlighter against highlight.js itself: both highlight the corpus under
// tests/markdown/highlight_corpus/ (real-world style code in the common languages) and their
// class-name trees are compared line by line. Known differences are listed in
// tests/markdown/highlight_corpus/README.md.
#include "support/test_paths.h"

#include "markdown/highlight/highlight.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

using namespace quenda::markdown;

namespace {

// Rebuilds the node tree from the reference JSON, recursing into each object's children array;
// each object carries scope, start and length, as the native nodes do.
std::vector<HighlightNode> nodesFromJson(const QJsonArray& array) {
    std::vector<HighlightNode> nodes;
    for (const QJsonValue& v : array) {
        const QJsonObject o = v.toObject();
        nodes.push_back({o["scope"].toString(), o["start"].toInt(), o["length"].toInt(),
                         nodesFromJson(o["children"].toArray())});
    }
    return nodes;
}

// The scope stack ("string > subst") of every character of the code.
std::vector<QString> stackPerChar(const std::vector<HighlightNode>& nodes, int length) {
    // Holds one entry per character of the code; an empty string means no class covers that
    // character.
    std::vector<QString> out(static_cast<size_t>(length));
    std::function<void(const std::vector<HighlightNode>&, const QString&)> walk =
        [&](const std::vector<HighlightNode>& level, const QString& outer) {
            for (const HighlightNode& n : level) {
                if (n.length <= 0)
                    continue;
                // A node with no scope passes its parent's stack through unchanged, so a subst
                // inside a string reads "string > subst".
                const QString here = n.scope.isEmpty() ? outer
                                     : outer.isEmpty() ? n.scope
                                                       : outer + QStringLiteral(" > ") + n.scope;
                // Spans are clamped to the code. Children are walked after their parent, so each
                // character ends up with its innermost stack.
                for (int i = std::max(0, n.start); i < std::min(length, n.start + n.length); ++i)
                    out[size_t(i)] = here;
                walk(n.children, here);
            }
        };
    walk(nodes, QString());
    return out;
}

// A line shown as its runs: "text"[scope stack] ...
QString describe(const QString& code, const std::vector<QString>& stacks, int from, int to) {
    QString s;
    int i = from;
    while (i < to) {
        int j = i;
        // Groups neighbouring characters that share a stack into one run; runs with no class are
        // left out of the text.
        while (j < to && stacks[size_t(j)] == stacks[size_t(i)])
            ++j;
        if (!stacks[size_t(i)].isEmpty())
            s += QStringLiteral("«%1»[%2] ").arg(code.mid(i, j - i), stacks[size_t(i)]);
        i = j;
    }
    return s;
}

TEST(HighlightParity, CorpusMatchesHighlightJs) {
    const QString modules = quenda::test::nodeModulesDir();
    ASSERT_FALSE(modules.isEmpty());
    ASSERT_TRUE(QFileInfo::exists(modules + QStringLiteral("/highlight.js/package.json")))
        << "the npm package highlight.js is missing: run npm ci";
    const QString corpus = quenda::test::sourceDir() + QStringLiteral("/tests/markdown/highlight_corpus");
    QProcess node;
    node.setWorkingDirectory(quenda::test::sourceDir());
    // reference.mjs prints one JSON object keyed by corpus file name, and each value holds the
    // language and the highlight.js node tree. The waits allow 10 s for node to start and 2 min
    // for it to finish.
    node.start(QStringLiteral("node"), {corpus + QStringLiteral("/reference.mjs")});
    ASSERT_TRUE(node.waitForStarted(10000)) << "node is missing: it runs highlight.js for this test";
    ASSERT_TRUE(node.waitForFinished(120000));
    ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    const QJsonObject reference = QJsonDocument::fromJson(node.readAllStandardOutput()).object();

    int lines = 0, sameLines = 0, sameFiles = 0;
    QStringList languages;
    for (auto it = reference.begin(); it != reference.end(); ++it) {
        // Each key is a path relative to the corpus directory; a file that cannot be opened stops
        // the test.
        QFile file(corpus + u'/' + it.key());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << it.key().toStdString();
        const QString code = QString::fromUtf8(file.readAll());
        const QString language = it.value().toObject()["language"].toString();
        languages << language;
        const auto ours = highlightCode(code, language);
        ASSERT_TRUE(ours) << "no result for " << it.key().toStdString();
        const auto expected =
            stackPerChar(nodesFromJson(it.value().toObject()["nodes"].toArray()), int(code.size()));
        const auto actual = stackPerChar(ours->nodes, int(code.size()));
        int lineStart = 0, lineNo = 1;
        bool fileSame = true;
        // Using <= also visits the text after the last newline. Empty lines are skipped and not
        // counted, and a line matches only if every one of its characters has the same stack on
        // both sides.
        while (lineStart <= code.size()) {
            int lineEnd = int(code.indexOf(u'\n', lineStart));
            if (lineEnd < 0)
                lineEnd = int(code.size());
            if (lineEnd > lineStart) {
                ++lines;
                bool same = true;
                for (int i = lineStart; i < lineEnd && same; ++i)
                    same = expected[size_t(i)] == actual[size_t(i)];
                if (same) {
                    ++sameLines;
                } else {
                    fileSame = false;
                    // Differing lines are printed with both run descriptions and the test carries
                    // on, because the threshold below decides pass or fail.
                    std::cout << "[differs] " << it.key().toStdString() << ':' << lineNo
                              << "\n  highlight.js: "
                              << describe(code, expected, lineStart, lineEnd).toStdString()
                              << "\n  native:       "
                              << describe(code, actual, lineStart, lineEnd).toStdString() << '\n';
                }
            }
            lineStart = lineEnd + 1;
            ++lineNo;
        }
        if (fileSame)
            ++sameFiles;
    }
    // With 500 non-empty lines, 490 matches give 98 % and pass; a corpus with no lines gives 0 and
    // fails.
    const double share = lines ? 100.0 * sameLines / lines : 0;
    std::cout << "[parity] " << sameLines << " of " << lines << " non-empty lines identical (" << share
              << " %), " << sameFiles << " of " << reference.size() << " files identical\n";
    EXPECT_GE(share, 98.0);
    // Counts distinct language names from the reference, so several files in one language count
    // once.
    EXPECT_GE(QSet<QString>(languages.begin(), languages.end()).size(), 36)
        << "the corpus covers every common language";
}

} // namespace
