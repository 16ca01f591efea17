// The utilities beside their plain peers: wildcard matching against fnmatch(3), the
// hexadecimal conversion against strtoul, the X31 hash against std::hash.
#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/misc.h"

namespace {

// File names of a typical folder and the patterns a directory filter uses.
const std::vector<std::string> &Names() {
  // Built once, on the first call; later calls return the same vector. Multiples of 3 get
  // ".txt.bak", so of the 256 names 86 end that way and 170 end in ".wav".
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 256; i++)
      out.push_back("track_" + std::to_string(i) + (i % 3 ? ".wav" : ".txt.bak"));
    return out;
  }();
  return names;
}
// "track_1?.*" matches only track_10 to track_19. "*_*_*" needs two underscores where each name
// has one, so it never matches and shows the cost of a failed search.
const char *const kPatterns[] = {"*.wav", "track_1?.*", "*_*_*", "t*k*2*.txt*"};

void BM_WildMatch(benchmark::State &state) {
  for (auto _ : state) {
    int hits = 0;
    for (const char *p : kPatterns)
      for (const std::string &n : Names()) hits += wild_match(p, n.c_str());
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_WildMatch);

void BM_Fnmatch(benchmark::State &state) {
  for (auto _ : state) {
    int hits = 0;
    for (const char *p : kPatterns)
      for (const std::string &n : Names()) hits += fnmatch(p, n.c_str(), 0) == 0;
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_Fnmatch);

const char *const kHexTexts[] = {"0x1F", "deadbeef", "0X00ff00", "12ab", "7fffffff", "0"};

void BM_Hex2Dec32(benchmark::State &state) {
  for (auto _ : state) {
    // Unsigned, because values such as deadbeef exceed the int range and the sum may wrap.
    unsigned sum = 0;
    for (const char *t : kHexTexts) sum += static_cast<unsigned>(hex2dec_32(t));
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Hex2Dec32);

void BM_Strtoul16(benchmark::State &state) {
  for (auto _ : state) {
    unsigned sum = 0;
    // Base 16 accepts an optional 0x or 0X, so the prefixed texts need no stripping.
    for (const char *t : kHexTexts) sum += static_cast<unsigned>(std::strtoul(t, nullptr, 16));
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Strtoul16);

void BM_X31Hash(benchmark::State &state) {
  for (auto _ : state) {
    int h = 0;
    for (const std::string &n : Names()) h ^= ac_x31_hash_string(n.c_str());
    benchmark::DoNotOptimize(h);
  }
}
BENCHMARK(BM_X31Hash);

void BM_StdHash(benchmark::State &state) {
  for (auto _ : state) {
    size_t h = 0;
    // The view is made from the C string, so its length is measured here too, as
    // ac_x31_hash_string gets only a pointer.
    for (const std::string &n : Names()) h ^= std::hash<std::string_view>()(n.c_str());
    benchmark::DoNotOptimize(h);
  }
}
BENCHMARK(BM_StdHash);

}  // namespace

BENCHMARK_MAIN();
