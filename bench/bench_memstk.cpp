// CMemStk::Sort beside std::sort of std::vector<std::string> on the same random strings.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/memstk.h"

namespace {

const int kStrings = 100000;

std::vector<std::string> RandomStrings() {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> len(4, 16), letter('a', 'z');
  std::vector<std::string> out;
  for (int i = 0; i < kStrings; i++) {
    std::string s;
    for (int k = len(rng); k > 0; k--) s += static_cast<char>(letter(rng));
    out.push_back(s);
  }
  return out;
}

const std::vector<std::string> &Strings() {
  static const std::vector<std::string> strings = RandomStrings();
  return strings;
}

void BM_MemStkSort(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    CMemStk stk;
    stk.Init(kStrings);
    for (const std::string &s : Strings()) stk.Push(s.c_str());
    state.ResumeTiming();
    stk.Sort(0);
    benchmark::DoNotOptimize(stk.mIndex);
    state.PauseTiming();  // the release is not part of the sort
    stk.Destroy();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MemStkSort)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StdSort(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> v = Strings();
    state.ResumeTiming();
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_StdSort)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
