// RoundValue and FormatByNumKind calls per second beside snprintf("%.15g") on the
// same values in the same run, and the heap allocations of the rounding path.
//
//   bench_numeric [calls]

#include "framework/core/text/KxNumKind.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
// Counts every call of the replaced global operator new. Relaxed order is enough because only the
// total is read.
std::atomic<long long> g_allocations{0};
}

// Replacing the global operator new sends every plain new in the program through this counter,
// including calls made inside RoundValue.
void *operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-byte request asks malloc for one byte, because operator new must return a distinct
    // non-null pointer even for size 0.
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
// The sized form also frees with free, matching the malloc above.
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int calls = argc > 1 ? std::atoi(argv[1]) : 1000000;

    std::vector<double> values;
    values.reserve(size_t(calls));
    // The fixed seed gives the same values on every run, so timings from different runs use the
    // same input.
    QRandomGenerator rng(42);
    for (int i = 0; i < calls; ++i)
        values.push_back((rng.generateDouble() - 0.25) * std::pow(10.0, rng.bounded(-2, 9)));

    // Every result is added to sink and printed as the checksum, so no loop's calls go unused.
    double sink = 0;
    QElapsedTimer timer;

    // Only the RoundValue loop is counted, so allocations from filling the vector or from the
    // other loops are not included.
    const long long before = g_allocations.load();
    timer.start();
    for (double v : values)
        sink += RoundValue(4, 4, v);
    const qint64 roundNs = timer.nsecsElapsed();
    const long long roundAllocs = g_allocations.load() - before;

    timer.start();
    for (double v : values)
        sink += FormatByNumKind(QStringLiteral("A"), v).size();
    const qint64 formatNs = timer.nsecsElapsed();

    char buf[64];
    timer.start();
    for (double v : values)
        sink += std::snprintf(buf, sizeof buf, "%.15g", v);
    const qint64 printfNs = timer.nsecsElapsed();

    auto perSecond = [calls](qint64 ns) { return double(calls) / (double(ns) / 1e9); };
    std::printf("values: %d (checksum %.3f)\n", calls, sink);
    std::printf("snprintf(\"%%.15g\"):  %12.0f calls/s\n", perSecond(printfNs));
    std::printf("RoundValue:          %12.0f calls/s  (%.2fx the time of snprintf)\n", perSecond(roundNs),
                double(roundNs) / double(printfNs));
    std::printf("FormatByNumKind:     %12.0f calls/s  (%.2fx the time of snprintf)\n", perSecond(formatNs),
                double(formatNs) / double(printfNs));
    std::printf("heap allocations in RoundValue: %lld for %d calls\n", roundAllocs, calls);
    // The exit code is 1 when RoundValue allocated even once.
    return roundAllocs == 0 ? 0 : 1;
}
