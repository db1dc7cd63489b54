// The CommonMark spec examples (npm package commonmark-spec): every example parses quickly, and
// for the constructs both grammars share, our tree rendered as HTML matches the reference HTML
// except for a reviewed list of examples that differ by design.
#include "md_dump.h"
#include "support/test_paths.h"

#include "markdown/parser/block_parser.h"
#include "markdown/parser/inline_parser.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <map>

using namespace quenda::markdown;

namespace {

// number is the key into kDiffersByDesign, and section decides whether the HTML comparison runs.
struct Example {
    int number;
    QString section;
    QString markdown;
    QString html;
};

// The examples as the package itself extracts them; tabs are written "→" in its example text.
std::vector<Example> loadExamples() {
    // Without a modules directory the list stays empty, and each test then fails on its
    // ASSERT_FALSE instead of passing with nothing checked.
    const QString modules = quenda::test::nodeModulesDir();
    if (modules.isEmpty())
        return {};
    QProcess node;
    node.setWorkingDirectory(quenda::test::sourceDir());
    // Runs from the source tree so require can find the package. A run longer than 60 seconds or a
    // nonzero exit is reported as a failure.
    node.start(QStringLiteral("node"),
               {QStringLiteral("-e"),
                QStringLiteral("process.stdout.write(JSON.stringify(require('commonmark-spec').tests))")});
    if (!node.waitForFinished(60000) || node.exitCode() != 0) {
        ADD_FAILURE() << "node could not read commonmark-spec: " << node.readAllStandardError().toStdString();
        return {};
    }
    std::vector<Example> examples;
    for (const QJsonValue& value : QJsonDocument::fromJson(node.readAllStandardOutput()).array()) {
        const QJsonObject o = value.toObject();
        // Applied to both the markdown and the reference HTML, so tab-sensitive examples reach the
        // parser and the comparison as written.
        auto untab = [](QString s) { return s.replace(QChar(0x2192), u'\t'); };
        examples.push_back({o["number"].toInt(), o["section"].toString(), untab(o["markdown"].toString()),
                            untab(o["html"].toString())});
    }
    return examples;
}

// Loaded on first use and shared by both tests, so node runs only once per test binary.
const std::vector<Example>& examples() {
    static const std::vector<Example> loaded = loadExamples();
    return loaded;
}

// Both renderings are compared after these normalisations, which remove differences of
// presentation only: soft line breaks outside <pre> read as spaces, white space next to block tags
// is dropped, and <p> directly inside <li> (tight against loose lists, which this grammar does not
// distinguish) is dropped.
QString normalizeHtml(const QString& html) {
    // Matches one opening or closing tag: group 1 is the slash and group 2 the name. Text between
    // matches goes through addText.
    static const QRegularExpression tag(QStringLiteral(R"(<(/?)([A-Za-z][A-Za-z0-9]*)[^>]*>)"));
    static const QSet<QString> blockTags{"p",  "li", "ul", "ol", "blockquote", "h1", "h2",
                                         "h3", "h4", "h5", "h6", "hr",         "pre"};
    static const QSet<QString> containers{"li", "ul", "ol", "blockquote"};
    QString out;
    QStringList open;
    bool inPre = false;
    // Set after a block tag so the next text run loses its leading white space; cleared by
    // non-empty text or by any inline tag.
    bool skipSpace = false;
    qsizetype pos = 0;
    // Example: after "<li>" with skipSpace set, "\n  hi\nthere" becomes "   hi there" and then
    // starts at its first non-space character, "hi there". Inside <pre> the text passes unchanged.
    auto addText = [&](QString text) {
        if (!inPre) {
            text.replace(u'\n', u' ');
            if (skipSpace)
                text =
                    text.trimmed().isEmpty() ? QString() : text.mid(text.indexOf(QRegularExpression("\\S")));
        }
        out += text;
        if (!text.isEmpty())
            skipSpace = false;
    };
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        addText(html.mid(pos, m.capturedStart() - pos));
        pos = m.capturedEnd();
        const bool closing = !m.captured(1).isEmpty();
        const QString name = m.captured(2).toLower();
        // A <p> or </p> directly inside an open <li> is left out, so tight and loose items compare
        // equal. open holds only container tags, so its last entry is the innermost li, ul, ol or
        // blockquote.
        if (name == "p" && !open.isEmpty() && open.last() == "li")
            continue;
        // Taken before the update, so the white space just before </pre> is kept, since it lies
        // inside the code.
        const bool wasInPre = inPre;
        if (name == "pre")
            inPre = !closing;
        if (containers.contains(name)) {
            if (closing && !open.isEmpty())
                open.removeLast();
            else if (!closing)
                open << name;
        }
        // Trailing white space before any block tag is removed, so "</p>\n<ul>" and "</p><ul>"
        // come out alike.
        if (blockTags.contains(name)) {
            if (!wasInPre)
                while (!out.isEmpty() && out.back().isSpace())
                    out.chop(1);
            skipSpace = true;
        } else {
            skipSpace = false;
        }
        out += m.captured(0);
    }
    addText(html.mid(pos));
    return out.trimmed();
}

// Why examples differ from CommonMark: this grammar is line-oriented and reads inline text by
// leftmost shortest match, by design. (Escapes, setext headings, closing #s, tilde and longer
// fences, spaced dividers and delimiters that open before a non-space are read as CommonMark
// reads them; the examples listed differ for the other reasons.)
const char* const kNoEscapes =
    "backslash escapes inside link destinations, titles and code are read differently";
const char* const kNoEntities = "entity and character references are not decoded";
const char* const kNoHtml = "raw HTML is text";
const char* const kNoAutolinks = "no autolinks";
const char* const kNoIndentedCode = "there are no indented code blocks";
const char* const kNoSetext = "no setext headings: a --- line under text is a divider";
const char* const kNoLazy = "no lazy continuation: an unmarked line ends a quote or list item";
const char* const kNoReferences = "no reference links or link reference definitions";
const char* const kFenceRules =
    "fences are exactly ``` in the first column with a word language, closed by exactly ```; "
    "no tilde fences, no longer fences, no info strings";
const char* const kHeadingRules =
    "headings start in the first column, need text, and keep closing #s as text";
const char* const kDividerRules =
    "a divider is 3 or more of -*_ alone on the trimmed line, spaces between make a list or "
    "emphasis";
const char* const kLineText = "paragraph lines keep their indentation";
const char* const kQuoteRules = "a quote marker stands in the first column";
const char* const kListRules =
    "list items: markers -*+ or digits with a dot, a white-space character after, at most three "
    "spaces before; nesting by any deeper indentation; the item text is its marker line; no "
    "empty items; no quotes, headings or dividers inside items";
const char* const kNoLooseTight = "a change of bullet character does not start a new list";
const char* const kEmphasisRules =
    "emphasis is the leftmost shortest delimiter pair within one line (underscores between "
    "non-word characters), no delimiter-run rules";
const char* const kLinkRules =
    "links are [text](url): the shortest text on one line, the URL unchanged up to the first ), "
    "no titles or angle brackets, no nesting";
const char* const kCodeSpanRules =
    "code span content keeps its line feeds and single-backtick spans keep their outer spaces";
const char* const kLeftmost =
    "the leftmost match wins: code spans do not take precedence over emphasis and links";

// Maps each example number to the reason it is expected to differ. If a number were added under
// two reasons, the later one would overwrite the earlier. An empty list, as for kNoSetext, keeps
// the reason text without naming any example.
const std::map<int, const char*> kDiffersByDesign = [] {
    std::map<int, const char*> reviewed;
    auto add = [&](const char* reason, std::initializer_list<int> numbers) {
        for (int number : numbers)
            reviewed[number] = reason;
    };
    add(kNoEscapes, {437, 449, 493, 495, 498, 500, 502, 506});
    add(kNoEntities, {503});
    add(kNoHtml, {308, 309, 344, 475, 476, 477, 524});
    add(kNoAutolinks, {346, 480, 481, 526});
    add(kNoIndentedCode, {48, 69, 231, 236, 252, 253, 264, 270, 271, 272, 273, 274, 289});
    add(kNoSetext, {});
    add(kNoLazy, {232, 233, 238, 247, 250, 251, 290, 292});
    add(kNoReferences,
        {317, 527, 528, 529, 530, 531, 532, 533, 534, 535, 536, 537, 538, 539, 540, 541, 542, 543, 544,
         545, 549, 550, 552, 553, 554, 555, 556, 557, 558, 559, 560, 561, 562, 563, 564, 565, 566, 567,
         568, 569, 570, 571, 573, 576, 577, 582, 583, 584, 585, 586, 587, 588, 589, 591, 592, 593});
    add(kFenceRules, {121, 127, 134, 137, 139});
    add(kHeadingRules, {68, 71, 79});
    add(kDividerRules, {49, 56, 60, 61});
    add(kLineText, {70});
    add(kQuoteRules, {230, 259, 260});
    add(kListRules, {254, 255, 257, 266, 276, 278, 280, 281, 283, 284, 286, 287, 288, 293, 295,
                     297, 298, 299, 300, 302, 304, 310, 311, 312, 313, 315, 318, 324, 353});
    add(kNoLooseTight, {301});
    add(kEmphasisRules,
        {55,  352, 354, 358, 362, 368, 369, 371, 373, 375, 376, 380, 385, 386, 387, 388, 389, 392, 393, 398,
         399, 400, 401, 402, 406, 407, 408, 409, 410, 411, 412, 413, 414, 415, 416, 417, 418, 425, 426, 427,
         431, 432, 439, 442, 444, 445, 451, 454, 455, 456, 457, 459, 464, 465, 466, 467, 468, 471, 472});
    add(kLinkRules, {482, 484, 485, 487, 488, 489, 490, 491, 492, 494, 497, 499, 504,
                     505, 507, 508, 509, 510, 513, 514, 518, 520, 572, 574, 575, 579});
    add(kCodeSpanRules, {330, 331, 335, 336, 340});
    add(kLeftmost, {341, 342, 419, 473, 474, 478, 479, 516, 519, 521, 525});
    return reviewed;
}();

// Only examples in these sections are compared as HTML; all examples still go through the speed
// test.
const QStringList kComparedSections = {
    "Thematic breaks", "ATX headings", "Fenced code blocks",           "Block quotes", "List items",
    "Lists",           "Code spans",   "Emphasis and strong emphasis", "Links",        "Images"};

TEST(CommonMarkSpec, EveryExampleParsesQuickly) {
    ASSERT_FALSE(examples().empty());
    // kDiffersByDesign refers to examples by number, so the total is pinned at 652 to catch a
    // different example set.
    EXPECT_EQ(examples().size(), 652u);
    const BlockParser blocks;
    const InlineParser inlines;
    for (const Example& example : examples()) {
        QElapsedTimer timer;
        timer.start();
        // Both parsers take every example. The inline parser reads the whole text as one run, so
        // it also meets block syntax. The results are discarded.
        const MdBlockList tree = blocks.parse(example.markdown);
        const MdInlineList flat = inlines.parse(example.markdown);
        // Generous: a parse of these few lines takes microseconds; this only catches a hang.
        EXPECT_LT(timer.elapsed(), 500) << "example " << example.number;
        (void)tree;
        (void)flat;
    }
}

TEST(CommonMarkSpec, SharedConstructsMatchTheReferenceHtml) {
    ASSERT_FALSE(examples().empty());
    const BlockParser parser;
    int compared = 0;
    int matching = 0;
    for (const Example& example : examples()) {
        if (!kComparedSections.contains(example.section))
            continue;
        ++compared;
        // Both sides go through the same normalisation; ours is rendered by test::toHtml from the
        // block tree.
        const QString ours = normalizeHtml(test::toHtml(parser.parse(example.markdown)));
        const QString expected = normalizeHtml(example.html);
        const bool differs = ours != expected;
        matching += differs ? 0 : 1;
        const auto reviewed = kDiffersByDesign.find(example.number);
        // Two kinds of failure keep the reviewed list exact: an unlisted example that differs, and
        // a listed example that now matches.
        if (differs && reviewed == kDiffersByDesign.end()) {
            ADD_FAILURE() << "example " << example.number << " (" << example.section.toStdString()
                          << ") differs\n"
                          << "markdown:\n"
                          << example.markdown.toStdString() << "expected: " << expected.toStdString()
                          << "\nours:     " << ours.toStdString();
        } else if (!differs && reviewed != kDiffersByDesign.end()) {
            ADD_FAILURE() << "example " << example.number
                          << " now matches: remove it from the reviewed list (" << reviewed->second << ")";
        }
    }
    // Pins the number of compared examples, so a change to kComparedSections or to the example set
    // is noticed.
    EXPECT_EQ(compared, 431);
    std::cout << "[commonmark] " << matching << " of " << compared << " examples match; "
              << kDiffersByDesign.size() << " differ by design\n";
}

} // namespace
