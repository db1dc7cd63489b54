// The conversation store with a large history, and token estimation over a long conversation.
#include "services/conversation_search.h"
#include "services/conversation_service.h"
#include "utils/atomic_file.h"
#include "utils/json_scan.h"
#include "utils/token_estimator.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "bench_figures.h"

#include <random>

#include <unistd.h>

using namespace quenda;
using namespace quenda::bench;

namespace {

// A conversation of `count` messages: short questions, long answers with Markdown and some Chinese.
Conversation makeConversation(int index, int count, std::mt19937& random) {
    static const QString answerParts[] = {
        "Here is an explanation with **bold** text and `inline code`. ",
        "这是一个包含中文的段落，用来模拟真实的回答内容。",
        "\n\n```cpp\nint main() { return 0; }\n```\n\n",
        "- first item\n- second item\n- third item\n",
        "The formula $E = mc^2$ appears inline. ",
        "| a | b |\n|---|---|\n| 1 | 2 |\n",
    };
    Conversation c(ConversationMode::ask);
    c.id = QStringLiteral("conv%1").arg(index, 5, 10, QLatin1Char('0'));
    c.title = QStringLiteral("Conversation %1").arg(index);
    c.updatedAt = QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(index * 37);
    c.modelId = QStringLiteral("1718000000000000112345");
    for (int i = 0; i < count; ++i) {
        const bool user = i % 2 == 0;
        QString content;
        if (user) {
            content = QStringLiteral("Question %1: how does this work? 请解释一下。").arg(i);
        } else {
            const int parts = 4 + static_cast<int>(random() % 8);
            for (int p = 0; p < parts; ++p)
                content += answerParts[random() % 6];
        }
        auto m = std::make_shared<ChatMessage>(user ? MessageRole::user : MessageRole::assistant, content);
        if (!user) {
            m->inputTokens = 1000 + i * 50;
            m->outputTokens = 300;
        }
        c.messages.append(m);
    }
    return c;
}

// One folder with 2,000 conversations of 40 messages, written once for all benchmarks.
struct History {
    QTemporaryDir dir;
    std::unique_ptr<ConversationService> store;
    History() {
        store = std::make_unique<ConversationService>(dir.path());
        std::mt19937 random(3);
        for (int i = 0; i < 2000; ++i) {
            Conversation c = makeConversation(i, 40, random);
            store->saveConversation(c);
        }
    }
};

History& history() {
    static History h;
    return h;
}

// Drops the kernel's page, dentry and inode caches (Linux, root only); false when it cannot.
bool dropPageCache() {
    ::sync();
    QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
    return drop.open(QIODevice::WriteOnly) && drop.write("3\n") == 2;
}

// Listing a history of state.range(0) conversations: a folder holding that many. With `cold`, the
// caches are dropped before each run, so every file is read from the disk (needs root; skipped
// with a message otherwise).
void listHistory(benchmark::State& state, bool cold) {
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    ConversationService store(dir.path());
    const QString source = history().store->folderFor(ConversationMode::ask);
    const QString target = store.folderFor(ConversationMode::ask);
    QDir().mkpath(target);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("conv%1.json").arg(i, 5, 10, QLatin1Char('0'));
        QFile::copy(source + "/" + name, target + "/" + name);
    }
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            if (!dropPageCache()) {
                state.SkipWithError("dropping the page cache needs root");
                break;
            }
            state.ResumeTiming();
        }
        auto list = store.loadConversationList(ConversationMode::ask);
        if (list.size() != count)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(list);
    }
    state.counters["conversations"] = count;
}

void openConversation(benchmark::State& state) {
    History& h = history();
    int i = 0;
    for (auto _ : state) {
        auto c = h.store->loadConversation(QStringLiteral("conv%1").arg(i++ % 2000, 5, 10, QLatin1Char('0')),
                                           ConversationMode::ask);
        benchmark::DoNotOptimize(c);
    }
}

void saveConversation(benchmark::State& state) {
    History& h = history();
    ConversationPtr c = h.store->loadConversation("conv00042", ConversationMode::ask);
    for (auto _ : state)
        h.store->saveConversation(*c);
}

void estimateLongConversation(benchmark::State& state) {
    std::mt19937 random(5);
    const Conversation c = makeConversation(0, 200, random);
    for (auto _ : state)
        benchmark::DoNotOptimize(estimateInputTokens("proxy", c.messages, "system prompt"));
}

// Building the search index of the 2,000 conversations on the thread pool, start to ready (wall).
void buildSearchIndex(benchmark::State& state) {
    History& h = history();
    size_t bytes = 0;
    for (auto _ : state) {
        ConversationSearchIndex index;
        index.build(*h.store);
        while (!index.isReady())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (index.documentCount() != 2000)
            state.SkipWithError("wrong count");
        bytes = index.byteSize();
    }
    state.counters["index_MB"] = static_cast<double>(bytes) / 1e6;
}

ConversationSearchIndex& warmIndex() {
    static ConversationSearchIndex* index = [] {
        auto* built = new ConversationSearchIndex;
        built->buildNow(*history().store);
        return built;
    }();
    return *index;
}

// What a search costs the window's thread before it goes to the pool: the index's snapshot.
void snapshotIndex(benchmark::State& state) {
    ConversationSearchIndex& index = warmIndex();
    for (auto _ : state)
        benchmark::DoNotOptimize(index.snapshot());
}

// Keeping the index current after a save (on the window's thread): one conversation of 40 messages.
void indexSavedConversation(benchmark::State& state) {
    ConversationSearchIndex& index = warmIndex();
    ConversationPtr c = history().store->loadConversation("conv00042", ConversationMode::ask);
    for (auto _ : state)
        index.conversationSaved(*c);
}

// One search over the 2,000 conversations (47 MB of files) with the index warm.
void searchHistory(benchmark::State& state, const char* query) {
    const std::vector<SearchDocumentPtr> snapshot = warmIndex().snapshot();
    const QString text = QString::fromUtf8(query);
    int matching = 0;
    for (auto _ : state) {
        const SearchResults results = searchDocuments(snapshot, text);
        matching = results.matchingConversations;
        benchmark::DoNotOptimize(results);
    }
    state.counters["matching"] = matching;
}

// A long conversation as a long session leaves it: 500 messages whose replies are about 100 KB
// (prose with Chinese, code, lists, tables and formulas), about 25 MB stored.
struct LargeConversation {
    QTemporaryDir dir;
    std::unique_ptr<ConversationService> store;
    QString path;
    LargeConversation() {
        store = std::make_unique<ConversationService>(dir.path());
        static const char* parts[] = {
            "## Section\n\nHere is an explanation with **bold** text, `inline code` and a \"quote\". ",
            "这是一个包含中文的段落，用来模拟真实的回答内容。\n\n",
            "\n\n```cpp\nint main() {\n    std::cout << \"hi\\n\";\n    return 0;\n}\n```\n\n",
            "- first item\n- second item\n  - nested\n- [x] done\n\n",
            "The formula $\\frac{a_i}{b} = \\sum_{k=1}^{n} x_k$ appears inline.\n\n",
            "| a | b |\n|---|---|\n| 1 | 2 |\n\n",
        };
        std::mt19937 random(7);
        Conversation c(ConversationMode::ask);
        c.id = QStringLiteral("large");
        c.title = QStringLiteral("Large");
        for (int i = 0; i < 500; ++i) {
            const bool user = i % 2 == 0;
            QString content;
            if (user) {
                content = QStringLiteral("Question %1: explain it in detail, please.").arg(i);
            } else {
                while (content.size() < 100 * 1024)
                    content += QString::fromUtf8(parts[random() % 6]);
            }
            c.messages.append(
                std::make_shared<ChatMessage>(user ? MessageRole::user : MessageRole::assistant, content));
        }
        store->saveConversation(c);
        path = store->folderFor(ConversationMode::ask) + QStringLiteral("/large.json");
    }
};

// Opening that conversation, with the stages as counters: reading the file, parsing the JSON,
// building the messages.
void openLargeConversation(benchmark::State& state) {
    static LargeConversation large;
    for (auto _ : state) {
        auto c = large.store->loadConversation(QStringLiteral("large"), ConversationMode::ask);
        if (!c || c->messages.size() != 500)
            state.SkipWithError("not loaded");
        benchmark::DoNotOptimize(c);
    }
    // The stages in the thread's CPU time (the wall time waits for a core on a busy machine).
    double t = threadCpuMs();
    const QByteArray bytes = readWholeFile(large.path);
    state.counters["read_cpu_ms"] = threadCpuMs() - t;
    t = threadCpuMs();
    const Json full = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    state.counters["full_parse_cpu_ms"] = threadCpuMs() - t;
    t = threadCpuMs();
    const std::optional<Json> json = readJsonDocument(std::string_view(bytes.constData(), bytes.size()));
    state.counters["fast_parse_cpu_ms"] = threadCpuMs() - t;
    t = threadCpuMs();
    const Conversation c = Conversation::fromJson(*json);
    state.counters["messages_cpu_ms"] = threadCpuMs() - t;
    t = threadCpuMs();
    {
        QFile file(large.path);
        file.open(QIODevice::ReadOnly);
        const uchar* mapped = file.map(0, file.size());
        const std::optional<Json> fromMap =
            readJsonDocument(std::string_view(reinterpret_cast<const char*>(mapped), file.size()));
        benchmark::DoNotOptimize(fromMap);
    }
    state.counters["mapped_parse_cpu_ms"] = threadCpuMs() - t;
    state.counters["file_MB"] = bytes.size() / 1e6;
    state.counters["load"] = loadAverage();
}

} // namespace

BENCHMARK(openLargeConversation)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(buildSearchIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(snapshotIndex)->Unit(benchmark::kMicrosecond);
BENCHMARK(indexSavedConversation)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(searchHistory, no_match, "kubernetes")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchHistory, rare_word, "Conversation 1234")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchHistory, everywhere, "formula")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchHistory, two_words, "QUESTION 38:")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchHistory, cjk, "模拟真实")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchHistory, one_letter, "e")->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(listHistory, warm, false)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(listHistory, cold, true)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(openConversation)->Unit(benchmark::kMillisecond);
BENCHMARK(saveConversation)->Unit(benchmark::kMillisecond);
BENCHMARK(estimateLongConversation)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
