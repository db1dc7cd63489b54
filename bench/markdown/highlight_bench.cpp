// Syntax highlighting speed: a 2,000-line block in each of several languages (the window never
// waits for more than one frame on it), 2,000 lines of the real-code corpus in each of the 36
// languages, and a hostile 200 KB line that opens and never closes.
#include "markdown/highlight/highlight.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

using namespace quenda::markdown;

namespace {

// Pairs of language name and snippet. The benchmark argument is the row index.
const char* kSamples[][2] = {
    {"cpp", "template <typename T>\nclass Box : public Base {\n  std::vector<T> items; // the items\n"
            "  auto size() const noexcept { return items.size(); }\n  /* a block\n     comment */\n"
            "  int add(int a, int b) { return a + b * 0x2F; }\n  const char* s = \"text \\\" here\";\n};\n"},
    {"python", "@dataclass\nclass Point(Base):\n    \"\"\"A point.\"\"\"\n"
               "    def norm(self, scale=1.5):  # length\n        return f\"{self.x}\" if True else None\n"
               "    items = [x * 2 for x in range(10) if x % 3]\n"},
    {"javascript", "import fs from 'fs';\nconst re = /a\\/b[/]c/gi, half = total / 2;\n"
                   "async function load(url) {\n  const r = await fetch(`${url}/x`);\n"
                   "  return r.ok ? JSON.parse(r.body) : null; // done\n}\n"},
    {"rust", "#[derive(Debug)]\nstruct Pair<'a> { name: &'a str, n: u32 }\nfn main() {\n"
             "    let v: Vec<i64> = Vec::new();\n    println!(\"{} {}\", v.len(), 'x');\n}\n"},
    {"bash", "#!/bin/bash\nNAME=\"world $USER\"\nif [ -f \"$HOME/x\" ]; then\n  echo 'hi' | grep -c h\nfi\n"},
    {"json", "{\n  \"name\": \"quenda\",\n  \"version\": 1.5e3,\n  \"tags\": [true, null, -2]\n},\n"},
    {"xml", "<div class=\"box\" hidden>&amp; text <span id='a'>more</span></div>\n<!-- note -->\n"},
    {"markdown", "# Title\n\nSome **bold**, *it* and `code` with [a link](https://x.y).\n- item\n> quote\n"},
};

// The whole snippet is repeated until the text has at least `lines` newlines, so the result can
// run past `lines` by up to one snippet.
QString block(const char* sample, int lines) {
    const QString unit = QString::fromUtf8(sample);
    QString code;
    while (code.count(QLatin1Char('\n')) < lines)
        code += unit;
    return code;
}

void highlight2000Lines(benchmark::State& state) {
    const auto& sample = kSamples[state.range(0)];
    const QString code = block(sample[1], 2000);
    const QString language = QString::fromLatin1(sample[0]);
    size_t nodes = 0;
    for (auto _ : state) {
        auto result = highlightCode(code, language);
        // A language that highlightCode does not handle reports 0 nodes rather than failing.
        nodes = result ? result->nodes.size() : 0;
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel(sample[0]);
    state.counters["nodes"] = double(nodes);
    // Bytes are counted as QString storage, two per UTF-16 code unit, not as UTF-8.
    state.SetBytesProcessed(int64_t(state.iterations()) * code.size() * 2);
}
// The range follows the size of kSamples, so a new row becomes a new benchmark on its own.
BENCHMARK(highlight2000Lines)->DenseRange(0, int(std::size(kSamples)) - 1)->Unit(benchmark::kMillisecond);

// The comparison corpus of the tests (tests/markdown/highlight_corpus), each file repeated to
// 2,000 lines.
std::vector<std::pair<QString, QString>> corpusBlocks() {
    std::vector<std::pair<QString, QString>> blocks;
    const QDir dir(QStringLiteral(QUENDA_SOURCE_DIR "/tests/markdown/highlight_corpus"));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        // Files ending in .mjs and README.md are skipped, as are unreadable or empty files, so the
        // index of every later file moves down.
        if (name.endsWith(QLatin1String(".mjs")) || name == QLatin1String("README.md"))
            continue;
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString unit = QString::fromUtf8(file.readAll());
        if (unit.isEmpty())
            continue;
        QString code;
        int lines = 0;
        // Whole files are repeated until there are at least 2,000 newlines.
        while (lines < 2000) {
            code += unit;
            lines += int(unit.count(QLatin1Char('\n')));
        }
        // The language is the file name before its first dot, so "rust.rs" gives "rust". A name
        // without a dot is used whole.
        blocks.emplace_back(name.left(name.indexOf(u'.')), code);
    }
    return blocks;
}

void highlightCorpus2000Lines(benchmark::State& state) {
    // The corpus is read once and shared by all 37 registrations.
    static const auto blocks = corpusBlocks();
    // Indices past the end of the corpus, because of fewer files or skipped ones, are marked with
    // an error instead of reading out of range.
    if (size_t(state.range(0)) >= blocks.size()) {
        state.SkipWithError("corpus file missing");
        return;
    }
    const auto& [language, code] = blocks[size_t(state.range(0))];
    bool highlighted = false;
    for (auto _ : state) {
        auto result = highlightCode(code, language);
        highlighted = result.has_value();
        benchmark::DoNotOptimize(result);
    }
    // "(gave up)" marks a block for which highlightCode returned no value on the last run.
    state.SetLabel(language.toStdString() + (highlighted ? "" : " (gave up)"));
    state.SetBytesProcessed(int64_t(state.iterations()) * code.size() * 2);
}
BENCHMARK(highlightCorpus2000Lines)->DenseRange(0, 36)->Unit(benchmark::kMillisecond);

void highlightHostileLine(benchmark::State& state) {
    // Each opener starts a comment, string, heredoc, link, emphasis or attribute that is never
    // closed.
    const char* openers[] = {"/*x", "\"x", "`${x", "<<x", "[x", "**x", "<x a='"};
    const QString opener = QString::fromLatin1(openers[state.range(0)]);
    QString code;
    while (code.size() < 200 * 1024)
        code += opener;
    for (auto _ : state)
        for (const char* language : {"cpp", "javascript", "bash", "markdown", "xml", "css", "yaml"})
            benchmark::DoNotOptimize(highlightCode(code, QString::fromLatin1(language)));
    state.SetLabel(openers[state.range(0)]);
}
BENCHMARK(highlightHostileLine)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

} // namespace
