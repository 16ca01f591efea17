// CCombFile over 8 members of 8 MiB each, read whole in 32768-byte pieces, against reading
// the same members one after another directly with the same pieces into the same buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/combfile.h"
#include "common/filebase.h"
#include "common/mem.h"
#include "tests/stream_factories.h"

namespace {

constexpr int kMembers = 8;
constexpr int kMemberSize = 8 << 20;
constexpr int64_t kTotal = int64_t{kMembers} * kMemberSize;
constexpr int kPiece = FILEBASE_CHUNK_SIZE;

struct Members {
  std::unique_ptr<CMem> mem[kMembers];
  std::vector<char> sink;
  Members() : sink(static_cast<size_t>(kTotal), 1) {
    std::string bytes(kMemberSize, '\0');
    for (int m = 0; m < kMembers; m++) {
      for (int i = 0; i < kMemberSize; i++) bytes[i] = static_cast<char>(i * 7 + m);
      mem[m] = MemWith(bytes, 0);
    }
  }
};

Members &TheMembers() {
  static Members members;
  return members;
}

// Reads s from its offset to the end into dst; the bytes read.
int64_t ReadAll(CFileBase *s, char *dst) {
  int64_t done = 0;
  for (int n; (n = s->Read(dst + done, kPiece)) > 0;) done += n;
  return done;
}

void BM_CombFileRead(benchmark::State &state) {
  Members &ms = TheMembers();
  CCombFile comb;
  comb.Init(kMembers);
  for (std::unique_ptr<CMem> &m : ms.mem) comb.AddFile(m.get());
  for (auto _ : state) {
    comb.Seek(0);
    if (ReadAll(&comb, ms.sink.data()) != kTotal) state.SkipWithError("short read");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(kTotal * state.iterations());
}
BENCHMARK(BM_CombFileRead)->Unit(benchmark::kMillisecond);

void BM_MembersReadDirectly(benchmark::State &state) {
  Members &ms = TheMembers();
  for (auto _ : state) {
    int64_t done = 0;
    for (std::unique_ptr<CMem> &m : ms.mem) {
      m->Seek(0);
      done += ReadAll(m.get(), ms.sink.data() + done);
    }
    if (done != kTotal) state.SkipWithError("short read");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(kTotal * state.iterations());
}
BENCHMARK(BM_MembersReadDirectly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
