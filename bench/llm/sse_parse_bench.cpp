// Event-stream parsing of the chat-completions back-end: body pieces as the network delivers
// them, cut into event blocks and turned into StreamEvents.
#include "llm/providers/proxy_provider.h"
#include "llm/sse.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace quenda;

namespace {

// A realistic stream: one content delta of a few words per event, now and then Chinese text,
// a usage chunk and the end marker, about `size` bytes in all.
std::string makeStream(size_t size) {
    static const char* words[] = {"the ", "model ", "streams ", "tokens ", "quickly ", "and ", "渲染", "中文", "`code` ",
                                  "**bold** ", "\\n", "数学 ", "$x^2$ ", "list ", "- item "};
    std::mt19937 random(7);
    std::string out;
    out.reserve(size + 512);
    int n = 0;
    while (out.size() < size) {
        std::string content;
        const int count = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < count; ++i)
            content += words[random() % (sizeof words / sizeof *words)];
        out += R"(data: {"id":"chatcmpl-9x8y7z","object":"chat.completion.chunk","created":1718000000,)"
               R"("model":"gpt-4o-2024-08-06","system_fingerprint":"fp_abc123","choices":[{"index":0,"delta":{"content":")" +
               content + R"("},"logprobs":null,"finish_reason":null}]})" + "\n\n";
        ++n;
    }
    out += R"(data: {"id":"chatcmpl-9x8y7z","object":"chat.completion.chunk","choices":[],"usage":{"prompt_tokens":812,"completion_tokens":)" +
           std::to_string(n) + "}}\n\ndata: [DONE]\n\n";
    return out;
}

void parseStream(benchmark::State& state) {
    const std::string stream = makeStream(static_cast<size_t>(state.range(0)));
    constexpr size_t kPiece = 1400; // about one TCP segment per read
    size_t events = 0;
    for (auto _ : state) {
        SseBlockSplitter splitter;
        ProxyProvider::EventParser parser;
        std::vector<StreamEvent> out;
        for (size_t pos = 0; pos < stream.size(); pos += kPiece) {
            splitter.append(QByteArray(stream.data() + pos, static_cast<qsizetype>(std::min(kPiece, stream.size() - pos))));
            std::string_view block;
            while (splitter.nextBlock(block)) {
                out.clear();
                parser.processEventBlock(block, out);
                events += out.size();
            }
        }
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

} // namespace

BENCHMARK(parseStream)->Arg(1 << 20)->Arg(5 << 20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
