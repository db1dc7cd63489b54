// Parse speed of the Markdown engine against cmark-gfm on the same reply, growth with size,
// re-parsing while a reply streams in, and hostile lines.
#include "sample_reply.h"

#include "markdown/parser/block_parser.h"

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

using namespace quenda::markdown;

namespace {

void parseQuenda(benchmark::State& state) {
    const QString text = bench::sampleReply(state.range(0));
    const BlockParser parser;
    for (auto _ : state) {
        MdBlockList blocks = parser.parse(text);
        benchmark::DoNotOptimize(blocks);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.toUtf8().size());
}
BENCHMARK(parseQuenda)->Arg(10 * 1024)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMicrosecond);

void parseCmarkGfm(benchmark::State& state) {
    const QByteArray text = bench::sampleReply(state.range(0)).toUtf8();
    cmark_gfm_core_extensions_ensure_registered();
    for (auto _ : state) {
        cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
        for (const char* name : {"table", "strikethrough", "tasklist"})
            cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
        cmark_parser_feed(parser, text.constData(), size_t(text.size()));
        cmark_node* document = cmark_parser_finish(parser);
        benchmark::DoNotOptimize(document);
        cmark_node_free(document);
        cmark_parser_free(parser);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(parseCmarkGfm)->Arg(10 * 1024)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMicrosecond);

// A 20 KB reply arriving 4 characters at a time, parsed whole after every delta; one iteration is
// one delta (the stream starts over when it is complete).
void streamingDeltas(benchmark::State& state) {
    const QString reply = bench::sampleReply(20 * 1024);
    const BlockParser parser;
    QString shown;
    shown.reserve(reply.size());
    for (auto _ : state) {
        if (shown.size() >= reply.size()) shown.clear();
        shown += QStringView(reply).mid(shown.size(), 4);
        MdBlockList blocks = parser.parse(shown);
        benchmark::DoNotOptimize(blocks);
    }
}
BENCHMARK(streamingDeltas)->Unit(benchmark::kMicrosecond);

// One line of a delimiter that never closes, 10 KB to 1 MB (the second argument 1 puts the line
// in the body of a table).
void hostileLine(benchmark::State& state, const char* unit) {
    const QString run = QString::fromUtf8(unit).repeated(state.range(0) / qsizetype(strlen(unit)));
    const QString text = state.range(1) ? "a|b\n-|-\n" + run : run;
    const BlockParser parser;
    for (auto _ : state) {
        MdBlockList blocks = parser.parse(text);
        benchmark::DoNotOptimize(blocks);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * run.size());
}
void hostileSizes(benchmark::internal::Benchmark* b) {
    for (int64_t size : {10 * 1024, 100 * 1024, 1024 * 1024})
        b->Args({size, 0});
    b->Args({100 * 1024, 1});
    b->Unit(benchmark::kMicrosecond);
}
BENCHMARK_CAPTURE(hostileLine, brackets, "[")->Apply(hostileSizes);
BENCHMARK_CAPTURE(hostileLine, dollars, "$")->Apply(hostileSizes);
BENCHMARK_CAPTURE(hostileLine, stars, "*")->Apply(hostileSizes);
BENCHMARK_CAPTURE(hostileLine, bars, "|")->Apply(hostileSizes);
BENCHMARK_CAPTURE(hostileLine, tildes, "~")->Apply(hostileSizes);
BENCHMARK_CAPTURE(hostileLine, underscores, "_")->Apply(hostileSizes);
BENCHMARK_CAPTURE(hostileLine, backticks, "`")->Apply(hostileSizes);
BENCHMARK_CAPTURE(hostileLine, image_openers, "![")->Apply(hostileSizes);
BENCHMARK_CAPTURE(hostileLine, link_openers, "[a](")->Apply(hostileSizes);
BENCHMARK_CAPTURE(hostileLine, dollar_letters, "$a")->Apply(hostileSizes);
BENCHMARK_CAPTURE(hostileLine, bold_openers, "**a")->Apply(hostileSizes);

} // namespace

BENCHMARK_MAIN();
