// "grep_search" over a generated workspace of 20,000 files (200 MB) against `grep -rn` on the same
// tree, and "list_directory" of a folder with 10,000 entries.

#include "services/directory_tools.h"
#include "services/grep_search.h"
#include "services/tool_result.h"
#include "services/workspace_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace quenda;

namespace {

// With 100 files in each of the 200 `module<N>/src` folders, the workspace holds 20,000 `.cpp`
// files; the same count sets the grep benchmarks' `files` counter.
constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 100;  // 20,000 files
// A floor, not an exact size: the content loop stops on the first line that reaches it, so a file
// ends up 10,000 bytes plus part of one line, and the reserve of 100 extra bytes covers that
// overshoot and the marker line.
constexpr int kFileBytes = 10 * 1000; // 200 MB in all
constexpr int kListEntries = 10000;

// A line of source-like text: identifiers, keywords and punctuation, about 60 characters.
QByteArray sourceLine(QRandomGenerator& random) {
    // Each line starts with four spaces and gains a random word plus a space while it is under 56
    // characters. It ends at 57 to 64 bytes with its newline: at 55, adding "// note" and a space
    // gives 63, then the newline makes 64.
    static const char* const words[] = {"const", "auto",  "return", "value",  "index",    "buffer", "result",
                                        "for",   "while", "if",     "count",  "name",     "path",   "size",
                                        "data",  "node",  "parse",  "string", "list",     "item",   "= ",
                                        "+ ",    "(",     ")",      "{",      "}",        ";",      "->",
                                        "::",    "0",     "1",      "42",     "\"text\"", "// note"};
    QByteArray line = "    ";
    while (line.size() < 56)
        line += QByteArray(words[random.bounded(int(std::size(words)))]) + ' ';
    line += '\n';
    return line;
}

struct Fixture {
    QTemporaryDir dir;
    QString workspace;
    QString listFolder;

    // The 10,000-entry folder is written first, so the early return below still leaves it
    // complete; with `QUENDA_BENCH_LIST_ONLY` set, the `ws` workspace folder is never created.
    Fixture() {
        workspace = dir.path() + "/ws";
        listFolder = dir.path() + "/list";
        QDir().mkpath(listFolder);
        // Each entry holds the single byte "x", so listing cost depends on the number of entries,
        // not their sizes.
        for (int i = 0; i < kListEntries; ++i) {
            QFile file(listFolder + QStringLiteral("/entry%1.txt").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write("x");
        }
        if (qEnvironmentVariableIsSet("QUENDA_BENCH_LIST_ONLY"))
            return;
        // The fixed seed gives the same tree on every run. Files are assembled from a pool of
        // 4,096 pre-made lines rather than calling `sourceLine` for each of the roughly 3.3
        // million lines written.
        QRandomGenerator random(7);
        std::vector<QByteArray> lines;
        for (int i = 0; i < 4096; ++i)
            lines.push_back(sourceLine(random));
        for (int f = 0; f < kFolders; ++f) {
            const QString folder = workspace + QStringLiteral("/module%1/src").arg(f);
            QDir().mkpath(folder);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                QByteArray content;
                content.reserve(kFileBytes + 100);
                // Lines are drawn from the pool at random until the file reaches its floor size.
                while (content.size() < kFileBytes)
                    content += lines[random.bounded(int(lines.size()))];
                // A rare word in every 50th file, for the search that stops at its result limit.
                if ((f * kFilesPerFolder + i) % 50 == 0)
                    content += "    // FIXME: needle in the haystack\n";
                // The file name restarts at `file0` in each folder. With the check above, files 0
                // and 50 of every folder carry the marker, because the global index `f * 100 + i`
                // is a multiple of 50 exactly when `i` is. That makes 400 marked files spread
                // through the tree.
                QFile file(folder + QStringLiteral("/file%1.cpp").arg(i));
                file.open(QIODevice::WriteOnly);
                file.write(content);
            }
        }
    }
};

// A function-local static: the tree is built on the first call, which `main` makes before timing.
// The `QTemporaryDir` deletes it when the static is destroyed at exit.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Each iteration runs one whole search. The counters are overwritten every pass, so they report
// the last run's `files_searched` and `match_count`.
void grepTool(benchmark::State& state, const char* query, bool caseSensitive) {
    const WorkspacePaths paths(fixture().workspace);
    GrepRequest request;
    request.query = QString::fromUtf8(query);
    request.caseSensitive = caseSensitive;
    for (auto _ : state) {
        const Json result = grepSearch(paths, request);
        benchmark::DoNotOptimize(result);
        // A no-match search should report all 20,000 files here. The limit search should report
        // fewer files, as its walk ends early.
        state.counters["files"] = result["files_searched"].get<double>();
        state.counters["results"] = result["match_count"].get<double>();
    }
}

// The query and workspace path are wrapped in single quotes for the shell, and grep's output goes
// to `/dev/null`. Each iteration therefore times a shell and process start plus the search itself,
// not any output.
void grepCommand(benchmark::State& state, const char* options, const char* query) {
    const std::string command = std::string("grep -rn ") + options + " '" + query + "' '" +
                                fixture().workspace.toStdString() + "' > /dev/null";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.c_str()));
}

// A search that matches nothing reads every file: the fair comparison with grep.
void grepToolNoMatch(benchmark::State& state) {
    // Case-insensitive, to pair with `grep -i` below.
    grepTool(state, "zqxj_nothing", false);
}
void grepCommandNoMatch(benchmark::State& state) {
    grepCommand(state, "-i", "zqxj_nothing");
}
void grepToolNoMatchCaseSensitive(benchmark::State& state) {
    grepTool(state, "zqxj_nothing", true);
}
void grepCommandNoMatchCaseSensitive(benchmark::State& state) {
    // No options, so grep matches case-sensitively like the tool call above.
    grepCommand(state, "", "zqxj_nothing");
}
void grepToolRegexNoMatch(benchmark::State& state) {
    // Never matches: the generated lines contain no number longer than two digits, so `\d{5}`
    // finds nothing and every file is read.
    grepTool(state, "buffer\\s+=\\s+\\d{5}", false);
}
void grepCommandRegexNoMatch(benchmark::State& state) {
    // The same pattern for `grep -E`, written with POSIX classes because ERE has no `\s` or `\d`.
    grepCommand(state, "-i -E", "buffer[[:space:]]+=[[:space:]]+[0-9]{5}");
}
// The default limit of 30 results ends the walk early.
void grepToolUpToLimit(benchmark::State& state) {
    grepTool(state, "fixme", false);
}

// The tool's work, and with the result's text (what the model receives).
void listDirectory10k(benchmark::State& state, bool asText) {
    // Paths are rooted at the parent of the list folder, so the relative name "list" below
    // resolves to it.
    const WorkspacePaths paths(QFileInfo(fixture().listFolder).absolutePath());
    for (auto _ : state) {
        const Json result = listDirectory(paths, "list");
        // With `asText`, the timing also includes turning the JSON into the text the model
        // receives.
        if (asText)
            benchmark::DoNotOptimize(resultText(result));
        benchmark::DoNotOptimize(result);
        state.counters["entries"] = result["count"].get<double>();
    }
}

} // namespace

// Wall-clock time is used for every case, because grep runs in a child process whose CPU time this
// thread's clock would not count.
BENCHMARK(grepToolNoMatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(grepCommandNoMatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(grepToolNoMatchCaseSensitive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(grepCommandNoMatchCaseSensitive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(grepToolRegexNoMatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(grepCommandRegexNoMatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(grepToolUpToLimit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(listDirectory10k, object, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(listDirectory10k, text, true)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Building the 200 MB tree here keeps its cost out of every benchmark's timing, including the
    // first one run.
    fixture(); // generated once, before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
