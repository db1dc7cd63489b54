// The syntax highlighter: class names of real snippets in the common languages, a well-formed tree
// for any input, and a single linear pass over hostile input.
#include "markdown/highlight/highlight.h"
#include "markdown/highlight/highlight_cache.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace quenda::markdown {
namespace {

// The class of each node that covers exactly `text` (innermost last).
std::vector<QString> classesOf(const HighlightResult& r, const QString& code, const QString& text) {
    // Walks the tree depth first, parent before children, and keeps the scope of every node whose
    // exact span equals text, wherever in the code it occurs. Nodes without a scope are skipped,
    // so an empty result means no classed node spans exactly that text, although a larger or
    // smaller classed node may still overlap it.
    std::vector<QString> found;
    std::function<void(const std::vector<HighlightNode>&)> walk =
        [&](const std::vector<HighlightNode>& nodes) {
            for (const HighlightNode& n : nodes) {
                if (code.mid(n.start, n.length) == text && !n.scope.isEmpty())
                    found.push_back(n.scope);
                walk(n.children);
            }
        };
    walk(r.nodes);
    return found;
}

// Nodes lie inside the code and their parent, in order, without overlapping.
void expectWellFormed(const std::vector<HighlightNode>& nodes, int from, int to, const QString& what) {
    // at tracks where the previous sibling ended. Each node must start there or later, be
    // non-empty and end by to, and its children are checked against the node's own span. A failed
    // ASSERT returns only from the current call, so the caller keeps running.
    int at = from;
    for (const HighlightNode& n : nodes) {
        ASSERT_GE(n.start, at) << what.toStdString();
        ASSERT_GT(n.length, 0) << what.toStdString();
        ASSERT_LE(n.start + n.length, to) << what.toStdString();
        expectWellFormed(n.children, n.start, n.start + n.length, what);
        at = n.start + n.length;
    }
}

// Holds one language's sample: the code, pairs of exact text and a class that some node spanning
// that text must carry, and texts that no classed node may span exactly.
struct Snippet {
    const char* language;
    const char* code;
    std::vector<std::pair<const char*, const char*>> expected; // text -> class
    std::vector<const char*> plain;                            // texts that get no class
};

const std::vector<Snippet>& snippets() {
    // Built once, on the first call. The language names include aliases such as "C++" and "js", so
    // name resolution is exercised as well.
    static const std::vector<Snippet> table = {
        {"c",
         "#include <stdio.h>\n/* sum */\nstatic int add(int a, int b) { return a + b; }\n"
         "int main(void) { printf(\"%d\\n\", add(1, 0x2F)); return NULL == 0; }",
         {{"#include <stdio.h>", "meta"},
          {"<stdio.h>", "string"},
          {"/* sum */", "comment"},
          {"static", "type"},
          {"int", "type"},
          {"add", "title.function"},
          {"printf", "built_in"},
          {"\"%d\\n\"", "string"},
          {"0x2F", "number"},
          {"NULL", "literal"}},
         {"a", "b"}},
        {"C++",
         "template <typename T>\nclass Box : public Base {\n  std::vector<T> items; // items\n"
         "  auto size() const noexcept { return items.size(); }\n  const char* raw = R\"x(a \" b)x\";\n};",
         {{"template", "keyword"},
          {"Box", "title.class"},

          {"// items", "comment"},
          {"noexcept", "keyword"},
          {"R\"x(a \" b)x\"", "string"}},
         {"items"}},
        {"python",
         "@dataclass\nclass Point(Base):\n    \"\"\"A point.\n    Two lines.\"\"\"\n"
         "    def norm(self, scale=1.5):  # length\n        return f\"{self.x}\" if True else None\n",
         {{"@dataclass", "meta"},
          {"class", "keyword"},
          {"Point", "title.class"},
          {"\"\"\"A point.\n    Two lines.\"\"\"", "string"},
          {"norm", "title.function"},

          {"1.5", "number"},
          {"# length", "comment"},
          {"f\"{self.x}\"", "string"},
          {"True", "literal"},
          {"None", "literal"}},
         {"scale"}},
        {"js",
         "import fs from 'fs';\nconst re = /a\\/b[/]c/gi, half = total / 2 / n;\n"
         "async function load(url) {\n  const r = await fetch(`${url}/x`);\n  return r.ok ? "
         "JSON.parse(r.body) : null;\n}",
         {{"'fs'", "string"},
          {"/a\\/b[/]c/gi", "regexp"},
          {"2", "number"},
          {"load", "title.function"},
          {"fetch", "title.function"},
          {"`${url}/x`", "string"},
          {"${url}", "subst"},
          {"JSON", "title.class"},
          {"null", "literal"}},
         {"total", "half"}},
        {"typescript",
         "interface User { id: number; name?: string }\nexport type Id = User['id'];\n"
         "const users: Map<string, User> = new Map();",
         {{"interface", "keyword"},
          {"User", "title.class"},
          {"number", "built_in"},
          {"'id'", "string"},
          {"Map", "title.class"},
          {"users", "attr"}},
         {}},
        {"rust",
         "#[derive(Debug)]\nstruct Pair<'a> { name: &'a str, n: u32 }\n"
         "fn main() {\n    let s = r#\"raw \"quoted\"\"#;\n    println!(\"{}\", 'x');\n    let v: Vec<i64> = "
         "Vec::new();\n}",
         {{"#[derive(Debug)]", "meta"},
          {"struct", "keyword"},
          {"Pair", "title.class"},
          {"'a", "symbol"},
          {"u32", "type"},
          {"main", "title.function"},
          {"r#\"raw \"quoted\"\"#", "string"},
          {"println!", "built_in"},
          {"'x'", "string"},
          {"Vec", "type"},
          {"s", "variable"},
          {"v", "variable"}},
         {}},
        {"go",
         "package main\n\nimport \"fmt\"\n\nfunc Add(a, b int) int {\n\tdefer fmt.Println(`raw\nline`)\n"
         "\treturn a + b + len(nil)\n}",
         {{"package", "keyword"},
          {"\"fmt\"", "string"},
          {"Add", "title"},
          {"int", "type"},
          {"`raw\nline`", "string"},
          {"len", "built_in"},
          {"nil", "literal"}},
         {"fmt", "a"}},
        {"java",
         "@Override\npublic String toString() {\n  String s = \"\"\"\n    text\"\"\";\n  return this.name + "
         "42L;\n}",
         {{"@Override", "meta"},
          {"public", "keyword"},
          {"String", "type"},
          {"toString", "title.function"},
          {"\"\"\"\n    text\"\"\"", "string"},
          {"this", "built_in"},
          {"42L", "number"}},
         {"name"}},
        {"json",
         "{\n  \"name\": \"quenda\",\n  \"version\": 1.5e3,\n  \"tags\": [true, null, -2],\n  \"nested\": "
         "{\"a\": \"b\"}\n}",
         {{"\"name\"", "attr"},
          {"\"quenda\"", "string"},
          {"1.5e3", "number"},
          {"true", "literal"},
          {"null", "literal"},
          {"-2", "number"},
          {"\"a\"", "attr"},
          {"\"b\"", "string"}},
         {}},
        {"bash",
         "#!/bin/bash\n# deploy\nNAME=\"world $USER\"\nif [ -f \"$HOME/x\" ]; then\n  echo 'hi' | grep -c "
         "h\nfi\n"
         "cat <<EOF > out.txt\nbody $NAME\nEOF\necho ${NAME} 42",
         {
             {"#!/bin/bash", "meta"},
             {"# deploy", "comment"},

             {"\"world $USER\"", "string"},
             {"$USER", "variable"},
             {"if", "keyword"},
             {"'hi'", "string"},

             {"fi", "keyword"},

             {"${NAME}", "variable"},
         },
         {"out"}},
        {"html",
         "<!DOCTYPE html>\n<!-- note -->\n<div class=\"box\" hidden>&amp; text</div>\n"
         "<script>const x = 1; // js</script>\n<style>.a { color: #fff; }</style>",
         {{"<!DOCTYPE html>", "meta"},
          {"<!-- note -->", "comment"},
          {"<div class=\"box\" hidden>", "tag"},
          {"div", "name"},
          {"class", "attr"},
          {"\"box\"", "string"},
          {"&amp;", "symbol"},
          {"const", "keyword"},
          {"// js", "comment"},
          {".a", "selector-class"},
          {"color", "attribute"},
          {"#fff", "number"}},
         {"text"}},
        {"xml",
         "<?xml version=\"1.0\"?>\n<root><item id='7'/><![CDATA[ <raw> ]]></root>",
         {
             {"<?xml version=\"1.0\"?>", "meta"},
             {"root", "name"},
             {"'7'", "string"},
         },
         {}},
        {"css",
         "@media (max-width: 600px) {\n  #main > p.note:hover::after { margin: -4px 0 !important; "
         "background: url(http://x.y/a.png); }\n}\n/* end */",
         {{"@media", "keyword"},
          {"600px", "number"},
          {"#main", "selector-id"},
          {"p", "selector-tag"},
          {".note", "selector-class"},
          {":hover", "selector-pseudo"},
          {"margin", "attribute"},

          {"!important", "meta"},
          {"url", "built_in"},
          {"http://x.y/a.png", "string"},
          {"/* end */", "comment"}},
         {}},
        {"sql",
         "SELECT u.name, COUNT(*) AS n -- per user\nFROM users u WHERE u.note = 'it''s' AND u.id > 10\n"
         "GROUP BY u.name; /* done */",
         {{"SELECT", "keyword"},
          {"COUNT", "built_in"},
          {"-- per user", "comment"},
          {"'it''s'", "string"},
          {"10", "number"},
          {"GROUP", "keyword"},
          {"/* done */", "comment"}},
         {"users"}},
        {"yaml",
         "---\n# config\nname: quenda\nversion: 1.2\nitems:\n  - id: 3\n    on: true\n    label: \"a # b\"\n"
         "anchor: &base\nref: *base  # again\nblock: |\n  text",
         {{"---", "meta"},
          {"# config", "comment"},

          {"1.2", "number"},
          {"-", "bullet"},

          {"true", "literal"},
          {"\"a # b\"", "string"},
          {"&base", "meta"},
          {"# again", "comment"},
          {"|", "string"}},
         {}},
        {"diff",
         "diff --git a/x b/x\n--- a/x\n+++ b/x\n@@ -1,2 +1,2 @@\n context\n-old line\n+new line",
         {{"diff --git a/x b/x", "comment"},
          {"--- a/x", "comment"},
          {"@@ -1,2 +1,2 @@", "meta"},
          {"-old line", "deletion"},
          {"+new line", "addition"}},
         {" context"}},
        {"markdown",
         "# Title\n\nSome **bold**, *it* and `code` with [a link](https://x.y).\n\n- item\n1. first\n> "
         "quoted\n\n"
         "```python\nimport os\n```\n",
         {
             {"# Title", "section"},
             {"**bold**", "strong"},
             {"*it*", "emphasis"},
             {"`code`", "code"},
             {"a link", "string"},
             {"https://x.y", "link"},
             {"-", "bullet"},
             {"1.", "bullet"},
             {"> quoted", "quote"},
             {"```python\nimport os\n```", "code"},
         },
         {"Some"}},
        {"kotlin",
         "fun greet(name: String): String = \"Hi, ${name}\"\nval xs = listOf(1, 2)",
         {
             {"fun", "keyword"},
             {"greet", "title"},
             {"String", "type"},
             {"${name}", "subst"},
         },
         {}},
        {"php",
         "<?php\nfunction hi($name) { echo \"Hi\" . $name; return $this->x ?? null; }",
         {{"function", "keyword"},
          {"hi", "title"},
          {"$name", "variable"},
          {"$this", "variable.language"},
          {"null", "literal"}},
         {}},
        {"lua",
         "--[[ block\ncomment ]]\nlocal function f(t) -- line\n  for k, v in pairs(t) do print(k) end\nend",
         {{"--[[ block\ncomment ]]", "comment"},
          {"local", "keyword"},
          {"f", "title"},
          {"-- line", "comment"},
          {"pairs", "built_in"}},
         {}},
    };
    return table;
}

TEST(Highlight, ClassesOfRealSnippets) {
    // For every snippet, the tree must be well-formed over the whole code, every expected text
    // must carry its class at some depth, and every plain text must carry none. Matching is by
    // exact text, so "int" in the C snippet passes if any one of its occurrences is typed.
    for (const Snippet& sn : snippets()) {
        const QString code = QString::fromUtf8(sn.code);
        const auto result = highlightCode(code, QString::fromLatin1(sn.language));
        ASSERT_TRUE(result) << sn.language;
        expectWellFormed(result->nodes, 0, int(code.size()), QString::fromLatin1(sn.language));
        for (const auto& [text, scope] : sn.expected) {
            const auto classes = classesOf(*result, code, QString::fromUtf8(text));
            EXPECT_TRUE(std::find(classes.begin(), classes.end(), QString::fromLatin1(scope)) !=
                        classes.end())
                << sn.language << ": \"" << text << "\" should be " << scope;
        }
        // A plain entry fails if any occurrence of the text is covered exactly by a classed node,
        // e.g. the parameter "a" in C.
        for (const char* text : sn.plain)
            EXPECT_TRUE(classesOf(*result, code, QString::fromUtf8(text)).empty())
                << sn.language << ": \"" << text << "\" should be plain";
    }
}

TEST(Highlight, LanguageNamesAndLimits) {
    // canonical is the language name the result should report; null means highlightCode must
    // return no result.
    struct Case {
        const char* word;
        const char* canonical; // null: shown plain
    };
    // Covers letter case, short aliases, related dialects mapped to one grammar, and extra words
    // after the name ("python title=a.py" resolves to python); an empty or unknown name gives no
    // result.
    const Case cases[] = {
        {"cpp", "cpp"},         {"C++", "cpp"},
        {"Python", "python"},   {"py", "python"},
        {"ts", "typescript"},   {"tsx", "typescript"},
        {"Shell", "shell"},     {"zsh", "bash"},
        {"yml", "yaml"},        {"patch", "diff"},
        {"md", "markdown"},     {"HTML", "xml"},
        {"scss", "scss"},       {"golang", "go"},
        {"rs", "rust"},         {"jsonc", "json"},
        {"postgresql", "sql"},  {"python title=a.py", "python"},
        {"toml", "ini"},        {"dockerfile", "bash"},
        {"vb", "vbnet"},        {"pycon", "python-repl"},
        {"objc", "objectivec"}, {"sass", "css"},
        {"", nullptr},          {"brainfunk", nullptr},
    };
    for (const Case& c : cases) {
        // The code is the same for every case, since only the resolved language is checked.
        const auto result = highlightCode(QStringLiteral("x = 1\n"), QString::fromUtf8(c.word));
        if (!c.canonical) {
            EXPECT_FALSE(result) << c.word;
            continue;
        }
        ASSERT_TRUE(result) << c.word;
        EXPECT_EQ(result->language, QString::fromLatin1(c.canonical)) << c.word;
    }
    // Past the size cap the code is shown plain.
    EXPECT_FALSE(highlightCode(QString(kHighlightMaxChars + 1, QLatin1Char('x')), QStringLiteral("python")));
    EXPECT_TRUE(highlightCode(QString(1000, QLatin1Char('x')), QStringLiteral("python")));
}

// Unclosed comments, strings, regexes, here-documents, tags, emphasis and fences, repeated over
// long lines. Most grammars stay near one pass over them; a few slow down badly on some (a 60 KB
// identifier makes highlight.js's own C grammar take a minute). Each call hands back a
// well-formed tree, or gives up at the time budget and shows the code plain: it never holds a
// worker much past the budget.
TEST(Highlight, HostileInputIsBoundedInTime) {
    // Mostly openers that are never closed, plus a few plain fillers such as "x", " " and "\n".
    const char* pieces[] = {
        "/*",   "\"", "'", "`", "${", "<<", "<",    "[", "**", "*", "_",  "```", "#", "\\", "r#\"",   "R\"(",
        "<!--", "<!", "{", "(", "/",  "a:", "--[[", "$", "@",  "&", "\n", "x",   " ", "0x", "\"\"\"", "!["};
    // Twenty-two languages, each tried on all 33 inputs built below, for 726 calls in all.
    const char* languages[] = {"c",   "cpp",  "python", "javascript", "typescript", "rust",
                               "go",  "java", "json",   "bash",       "xml",        "css",
                               "sql", "yaml", "diff",   "markdown",   "kotlin",     "swift",
                               "php", "ruby", "lua",    "csharp"};
    // A fixed seed makes the mixed input the same on every run, so a slow case can be reproduced.
    QRandomGenerator rng(14);
    std::vector<QString> inputs;
    for (const char* p : pieces) {
        QString one;
        while (one.size() < 60000)
            one += QString::fromLatin1(p) + QLatin1Char('x'); // one long line (or lines, for "\n")
        inputs.push_back(one);
    }
    QString mixed;
    // Joins random pieces with no separators, mixing constructs from all the grammars in one text.
    while (mixed.size() < 60000)
        mixed += QString::fromLatin1(pieces[rng.bounded(int(std::size(pieces)))]);
    inputs.push_back(mixed);
    // Counts the calls that return no result.
    int gaveUp = 0;
    for (const char* language : languages) {
        for (const QString& input : inputs) {
            QElapsedTimer timer;
            timer.start();
            const auto result = highlightCode(input, QString::fromLatin1(language));
            // Each call may run past kHighlightBudgetMs by at most 2.5 s before the test fails.
            EXPECT_LT(timer.elapsed(), kHighlightBudgetMs + 2500)
                << language << " " << input.left(6).toStdString();
            // A missing result counts as a give-up rather than a failure; any result returned must
            // still pass the tree check over the whole input.
            if (!result) {
                ++gaveUp;
                continue;
            }
            expectWellFormed(result->nodes, 0, int(input.size()), QString::fromLatin1(language));
        }
    }
    // Only the handful of degenerate cases give up. (Without the budget, the slowest of them take
    // 40 to 80 seconds each, in highlight.js as well.)
    EXPECT_LT(gaveUp, 40);
}

// The shared cache runs the grammar once per language and text, also for text shown plain, keeps
// nothing for code too long to highlight, stays within its budget, and gives every thread the
// same result as highlighting directly.
TEST(HighlightCache, RunsOncePerTextAndStaysWithinItsBudget) {
    // The cache is a process-wide singleton. It is cleared here and again at the end, so the
    // counts here do not depend on other tests.
    HighlightCache& cache = HighlightCache::instance();
    cache.clear();
    const QString tooLong(kHighlightMaxChars + 1, QLatin1Char('x'));
    // coloured means the cached optional holds a highlight; kept means the cache stores the
    // result, so a second lookup reuses it.
    struct Case {
        QString code;
        QString language;
        bool coloured;
        bool kept;
    } cases[] = {
        {QStringLiteral("def f(x):\n    return x + 1\n"), QStringLiteral("python"), true, true},
        {QStringLiteral("def f(x):\n    return x + 1\n"), QStringLiteral("ruby"), true, true},
        {QStringLiteral("whatever"), QStringLiteral("nosuchlanguage"), false, true},
        {tooLong, QStringLiteral("python"), false, false},
    };
    for (const Case& c : cases) {
        const std::string what = (c.language + " " + c.code.left(10)).toStdString();
        // runs() counts grammar runs, so its change across a lookup shows whether highlighting
        // took place.
        const int runs = cache.runs();
        const SharedHighlight first = cache.highlight(c.code, c.language);
        ASSERT_TRUE(first) << what;
        // The handle itself must be set even when the optional inside it is empty, as it is for an
        // unknown language or for code past the cap.
        EXPECT_EQ(first->has_value(), c.coloured) << what;
        EXPECT_EQ(cache.runs(), runs + 1) << what;
        EXPECT_EQ(bool(cache.find(c.code, c.language)), c.kept) << what;
        const SharedHighlight again = cache.highlight(c.code, c.language);
        // A kept entry is reused without running the grammar again, and the same object comes
        // back; the too-long text is not stored, so it runs again.
        EXPECT_EQ(cache.runs(), runs + (c.kept ? 1 : 2)) << what;
        if (c.kept) {
            EXPECT_EQ(again.get(), first.get()) << what;
        }
    }
    // Three entries remain. The same text under python and under ruby counts twice, because the
    // key pairs text with language, and the unknown-language text adds a third; the too-long text
    // adds none.
    EXPECT_EQ(cache.size(), 3);
    // forget drops only the given text-and-language pair; the same text under ruby remains.
    cache.forget(cases[0].code, cases[0].language);
    EXPECT_FALSE(cache.find(cases[0].code, cases[0].language));
    EXPECT_TRUE(cache.find(cases[1].code, cases[1].language));

    // Many distinct blocks: the total weight (their text included) stays within the budget.
    const QString line = QStringLiteral("    total = total + compute(value, %1) # step\n");
    // Each block is 200 numbered lines of roughly 46 characters, about 9,000 characters in all,
    // and the 400 headers make every block distinct.
    QString block;
    for (int i = 0; i < 200; ++i)
        block += line.arg(i);
    // Each call is a distinct text, so none can be served from an earlier entry.
    for (int i = 0; i < 400; ++i)
        cache.highlight(QStringLiteral("# block %1\n").arg(i) + block, QStringLiteral("python"));
    // bytes() must stay within kBudget yet exceed half of it, so entries are evicted to fit
    // without the cache being emptied; fewer than 400 entries remain.
    EXPECT_LE(cache.bytes(), HighlightCache::kBudget);
    EXPECT_GT(cache.bytes(), HighlightCache::kBudget / 2);
    EXPECT_LT(cache.size(), 400);

    // Threads looking up the same texts at once all get what direct highlighting gives.
    cache.clear();
    // Builds eight distinct C++ texts, each one line repeated 20 times.
    std::vector<QString> codes;
    for (int i = 0; i < 8; ++i)
        codes.push_back(QStringLiteral("int f%1(int a) { return a * %1; } // c\n").arg(i).repeated(20));
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 30; ++round) {
                // (round + t) rotates through the texts so that different threads ask for the same
                // text at the same time.
                const QString& code = codes[size_t((round + t) % codes.size())];
                const SharedHighlight got = cache.highlight(code, QStringLiteral("cpp"));
                const auto direct = highlightCode(code, QStringLiteral("cpp"));
                // A mismatch is a missing handle, an empty optional, no direct result, or a
                // different number of top-level nodes; deeper structure is not compared.
                if (!got || !*got || !direct || (*got)->nodes.size() != direct->nodes.size())
                    ++mismatches;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Eight entries remain after 120 lookups, so concurrent requests for the same text leave one
    // entry each.
    EXPECT_EQ(cache.size(), 8);
    cache.clear();
}

} // namespace
} // namespace quenda::markdown
