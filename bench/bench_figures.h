#pragma once

// Figures the benchmarks report beside their times: percentiles, the calling thread's CPU time
// (the machine is shared, so wall time also counts others' work), resident memory, the load.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <ctime>
#include <vector>

namespace quenda::bench {

// The value at fraction `p` (0.5 median, 1.0 maximum) of `values`; 0 when there are none.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5))];
}

// Processor time of the calling thread in milliseconds; the process's where no thread clock is known.
inline double threadCpuMs() {
#if defined(__unix__)
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
#else
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
#endif
}

// Resident memory of a process (this one by default) in KB, -1 where it cannot be read.
inline long residentKb(qint64 pid = 0) {
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

inline double residentMb() {
    const long kb = residentKb();
    return kb < 0 ? -1 : kb / 1024.0;
}

// The one-minute load average, -1 where unknown.
inline double loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').first().toDouble() : -1;
}

} // namespace quenda::bench
