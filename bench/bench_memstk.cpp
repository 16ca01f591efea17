// CMemStk's sort and binary search beside their peers on the same random strings: std::sort
// and std::lower_bound on std::string, and the stack's own binary insertion sort written over
// C strings with strcmp.
#include <string.h>

#include <algorithm>
#include <memory>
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

// The stack's Sort written plainly over C strings: each string, last first, goes in where a
// binary search of the strings placed so far meets its place, the later ones shifted up.
void InsertionSort(std::vector<const char *> *strings) {
  std::vector<const char *> placed;
  placed.reserve(strings->size());
  for (size_t i = strings->size(); i-- > 0;) {
    const char *key = (*strings)[i];
    size_t lo = 0, hi = placed.size();
    while (lo < hi) {
      size_t mid = lo + (hi - lo) / 2;
      int r = strcmp(placed[mid], key);
      if (r == 0) {
        lo = mid;
        break;
      }
      if (r > 0)
        hi = mid;
      else
        lo = mid + 1;
    }
    placed.insert(placed.begin() + static_cast<std::ptrdiff_t>(lo), key);
  }
  strings->swap(placed);
}

void BM_CStringInsertionSort(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    // The strings live apart on the heap, as the stack's elements do.
    std::vector<std::unique_ptr<char[]>> owned;
    std::vector<const char *> v;
    for (const std::string &s : Strings()) {
      owned.emplace_back(new char[s.size() + 1]);
      memcpy(owned.back().get(), s.c_str(), s.size() + 1);
      v.push_back(owned.back().get());
    }
    state.ResumeTiming();
    InsertionSort(&v);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_CStringInsertionSort)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every string looked up once, in an order of its own.
std::vector<std::string> Keys() {
  std::vector<std::string> keys = Strings();
  std::shuffle(keys.begin(), keys.end(), std::mt19937(11));
  return keys;
}

// Argument 0: the stack is pushed in random order and sorted, so neighbours in the order lie
// apart on the heap; 1: it is pushed in order, each element allocated after the one before.
void BM_MemStkBSearch(benchmark::State &state) {
  state.SetLabel(state.range(0) ? "pushed in order" : "sorted in place");
  CMemStk stk;
  stk.Init(kStrings);
  if (state.range(0)) {
    std::vector<std::string> sorted = Strings();
    std::sort(sorted.begin(), sorted.end());
    for (const std::string &s : sorted) stk.Push(s.c_str());
  } else {
    for (const std::string &s : Strings()) stk.Push(s.c_str());
    stk.Sort(0);
  }
  const std::vector<std::string> keys = Keys();
  std::vector<std::unique_ptr<CMem>> views;
  for (const std::string &k : keys) views.emplace_back(new CMem(k.c_str()));
  for (auto _ : state) {
    int64_t sum = 0;
    for (const std::unique_ptr<CMem> &key : views) sum += stk.BSearch(key.get(), 0);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kStrings);
}
BENCHMARK(BM_MemStkBSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_StdLowerBound(benchmark::State &state) {
  std::vector<std::string> sorted = Strings();
  std::sort(sorted.begin(), sorted.end());
  const std::vector<std::string> keys = Keys();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const std::string &key : keys) {
      auto it = std::lower_bound(sorted.begin(), sorted.end(), key);
      sum += it != sorted.end() && *it == key ? it - sorted.begin() : -1;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kStrings);
}
BENCHMARK(BM_StdLowerBound)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
