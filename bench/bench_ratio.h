#pragma once
// Times two bodies in alternation within each iteration and reports their ratio (ours / reference)
// as the counter "ratio", so both run under the same machine load.
#include <benchmark/benchmark.h>

#include <chrono>

template <typename Ours, typename Reference>
void MeasureRatio(benchmark::State& state, Ours ours, Reference reference) {
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTime{}, referenceTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(ours());
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(reference());
        const auto t2 = Clock::now();
        oursTime += t1 - t0;
        referenceTime += t2 - t1;
    }
    state.counters["ratio"] = double(oursTime.count()) / double(referenceTime.count());
}
