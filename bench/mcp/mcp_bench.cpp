// MCP connection costs against our own small stdio server (tests/mcp/fixtures/fake_mcp_server.mjs):
//  - ServerStartOnly: start node with the server and wait for its answer to "initialize" written
//    straight to its standard input (the server's own start-up);
//  - ServiceConnect: McpService.connect of the same server until it is connected with its tools;
//  - TwentyInParallel: 20 such servers connected together, with the longest stall of the event
//    loop while they connect (counter "max_stall_ms"; a frame is 16 ms) and the most work this
//    thread did between two ticks ("max_busy_stall_ms": the part of a stall that is the loop's own).
#include "mcp/mcp_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <ctime>

namespace {

// CPU time used by the calling thread.
qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

using namespace quenda;

const QString script = QStringLiteral(QUENDA_SOURCE_DIR "/tests/mcp/fixtures/fake_mcp_server.mjs");

McpServerConfig fake(const QString& name) {
    McpServerConfig config;
    config.name = name;
    config.command = QStringLiteral("node");
    config.args = {script, QStringLiteral("--name=") + name};
    return config;
}

void spinUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

void ServerStartOnly(benchmark::State& state) {
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("node"), {script});
        process.write(R"({"jsonrpc":"2.0","id":"1","method":"initialize","params":{}})"
                      "\n");
        QByteArray out;
        while (!out.contains("\"id\":\"1\"")) {
            process.waitForReadyRead(5000);
            out += process.readAllStandardOutput();
        }
        state.PauseTiming();
        process.kill();
        process.waitForFinished();
        state.ResumeTiming();
    }
}
BENCHMARK(ServerStartOnly)->Unit(benchmark::kMillisecond)->Iterations(10);

void ServiceConnect(benchmark::State& state) {
    QTemporaryDir dir;
    McpService service(dir.filePath("mcp_config.json"));
    McpServerConfig config = fake(QStringLiteral("one"));
    config.enabled = false;
    service.addServer(config);
    for (auto _ : state) {
        service.connect(QStringLiteral("one"));
        spinUntil([&] { return service.server("one")->status == McpServerStatus::connected; });
        state.PauseTiming();
        service.disconnect(QStringLiteral("one"));
        state.ResumeTiming();
    }
}
BENCHMARK(ServiceConnect)->Unit(benchmark::kMillisecond)->Iterations(10);

void TwentyInParallel(benchmark::State& state) {
    double worstStall = 0;
    double worstBusyStall = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        McpService service(dir.filePath("mcp_config.json"));
        for (int i = 0; i < 20; ++i) {
            McpServerConfig config = fake(QStringLiteral("s%1").arg(i));
            config.enabled = false;
            service.addServer(config);
        }
        // A 1 ms timer: the longest gap between its ticks is the longest stall of the loop.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        double stall = 0;
        // The work this thread did between two ticks: a long gap with little of it is the scheduler
        // running the 20 starting servers on the two cores, not the event loop being blocked.
        double busyStall = 0;
        qint64 lastCpu = threadCpuNs();
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            stall = std::max(stall, (now - last) / 1e6);
            busyStall = std::max(busyStall, (cpu - lastCpu) / 1e6);
            last = now;
            lastCpu = cpu;
        });
        tick.start();
        last = clock.nsecsElapsed();
        for (int i = 0; i < 20; ++i)
            service.connect(QStringLiteral("s%1").arg(i));
        spinUntil([&] {
            for (const McpServerState& s : service.servers())
                if (s.status != McpServerStatus::connected)
                    return false;
            return true;
        });
        tick.stop();
        worstStall = std::max(worstStall, stall);
        worstBusyStall = std::max(worstBusyStall, busyStall);
        state.PauseTiming();
        service.dispose();
        state.ResumeTiming();
    }
    state.counters["max_stall_ms"] = worstStall;
    state.counters["max_busy_stall_ms"] = worstBusyStall;
}
BENCHMARK(TwentyInParallel)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
