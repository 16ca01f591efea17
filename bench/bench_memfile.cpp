// CMemFile against a plain std::vector: 64 MiB written in 32768-byte pieces into a fresh
// stream and read back in the same pieces, against memcpy into and out of a fresh vector of
// the same size. Both sides start empty each iteration, so first-touch faults are in both.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "common/filebase.h"
#include "common/memfile.h"

namespace {

constexpr int kTotal = 64 << 20;
constexpr int kPiece = FILEBASE_CHUNK_SIZE;
constexpr int kPageSize = 65536;
// 64 MiB needs 1025 pages (one more for the byte past the end) and one spare index slot.
constexpr int kMaxPages = kTotal / kPageSize + 2;

const std::vector<char> &Source() {
  static std::vector<char> src = [] {
    std::vector<char> v(kTotal);
    for (int i = 0; i < kTotal; i++) v[i] = static_cast<char>(i * 131 + (i >> 13));
    return v;
  }();
  return src;
}

std::vector<char> &Sink() {
  static std::vector<char> sink(kTotal, 1);
  return sink;
}

void BM_MemFileWriteRead(benchmark::State &state) {
  const char *src = Source().data();
  char *dst = Sink().data();
  for (auto _ : state) {
    CMemFile m;
    m.Init(kPageSize, kMaxPages);
    for (int at = 0; at < kTotal; at += kPiece) {
      if (m.Write(src + at, kPiece) != kPiece) state.SkipWithError("short write");
    }
    m.Seek(0);
    for (int at = 0; at < kTotal; at += kPiece) {
      if (m.Read(dst + at, kPiece) != kPiece) state.SkipWithError("short read");
    }
    benchmark::ClobberMemory();
  }
  if (std::memcmp(src, dst, kTotal) != 0) state.SkipWithError("bytes differ");
  state.SetBytesProcessed(int64_t{2} * kTotal * state.iterations());
}
BENCHMARK(BM_MemFileWriteRead)->Unit(benchmark::kMillisecond);

void BM_VectorMemcpyWriteRead(benchmark::State &state) {
  const char *src = Source().data();
  char *dst = Sink().data();
  for (auto _ : state) {
    std::vector<char> v;
    v.resize(kTotal);
    for (int at = 0; at < kTotal; at += kPiece) std::memcpy(v.data() + at, src + at, kPiece);
    for (int at = 0; at < kTotal; at += kPiece) std::memcpy(dst + at, v.data() + at, kPiece);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t{2} * kTotal * state.iterations());
}
BENCHMARK(BM_VectorMemcpyWriteRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
