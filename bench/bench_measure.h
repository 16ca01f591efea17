// Timing loops shared by the benchmark programs: a row times one piece of work over and
// over, and a library row then checks that its last result is the one its peer produces,
// so that both sides of a ratio are known to have done the same work.
#ifndef DAXBASE_BENCH_BENCH_MEASURE_H
#define DAXBASE_BENCH_BENCH_MEASURE_H

#include <stddef.h>
#include <stdint.h>

#include <benchmark/benchmark.h>

// Runs work once per iteration, its result kept from being optimised away; bytes is what
// one run reads, so that rows compare by throughput. The last run's result.
template <class Work>
auto Measure(benchmark::State &state, size_t bytes, Work work) -> decltype(work()) {
  decltype(work()) result{};
  for (auto _ : state) {
    result = work();
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
  return result;
}

// Marks the row failed when the library's result is not the peer's.
template <class Result>
void ExpectPeer(benchmark::State &state, const Result &got, const Result &want) {
  if (!(got == want)) state.SkipWithError("the result differs from the peer's");
}

#endif
