// Whole-file transfers of a CMem against plain POSIX loops over the same 64 MiB file:
// LoadFile vs a read(2) loop into a buffer of the file's size, WriteToFile(path) vs an
// open/write(2) loop into a truncated file. Both sides move 32768-byte chunks.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/filebase.h"
#include "common/mem.h"
#include "tests/testutil.h"

namespace {

constexpr int64_t kFileSize = int64_t{64} << 20;
constexpr int kChunk = FILEBASE_CHUNK_SIZE;

// A 64 MiB source file (read once, so it is in the page cache) and a target path, in a
// folder of their own that is removed at exit.
struct Files {
  TempDir dir;
  std::string source = dir / "source.bin", target = dir / "target.bin";
  Files() {
    std::vector<char> data(kChunk);
    for (int i = 0; i < kChunk; i++) data[i] = static_cast<char>(i * 31);
    int fd = open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (int64_t done = 0; done < kFileSize; done += kChunk) {
      if (write(fd, data.data(), kChunk) != kChunk) abort();
    }
    close(fd);
    fd = open(source.c_str(), O_RDONLY);
    while (read(fd, data.data(), kChunk) > 0) {
    }
    close(fd);
  }
};

Files &TheFiles() {
  static Files files;
  return files;
}

void BM_LoadFile_CMem(benchmark::State &state) {
  const std::string &path = TheFiles().source;
  for (auto _ : state) {
    CMem m;
    if (!m.LoadFile(path.c_str()) || m.GetSize() != kFileSize) state.SkipWithError("load");
    benchmark::DoNotOptimize(m.GetRawBuf());
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_LoadFile_ReadLoop(benchmark::State &state) {
  const std::string &path = TheFiles().source;
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY);
    off_t length = lseek(fd, 0, SEEK_END);
    lseek(fd, 0, SEEK_SET);
    char *buf = static_cast<char *>(malloc(static_cast<size_t>(length)));
    off_t done = 0;
    for (ssize_t got; (got = read(fd, buf + done, kChunk)) > 0;) done += got;
    close(fd);
    if (done != kFileSize) state.SkipWithError("read");
    benchmark::DoNotOptimize(buf);
    free(buf);
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

// The CMem saved by both writers, loaded once.
CMem &Loaded() {
  static CMem m;
  if (!m.GetRawBuf()) m.LoadFile(TheFiles().source.c_str());
  return m;
}

void BM_WriteToFile_CMem(benchmark::State &state) {
  CMem &m = Loaded();
  const std::string &path = TheFiles().target;
  for (auto _ : state) {
    if (m.WriteToFile(path.c_str()) != kFileSize) state.SkipWithError("write");
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_WriteToFile_WriteLoop(benchmark::State &state) {
  const char *buf = Loaded().GetRawBuf();
  const std::string &path = TheFiles().target;
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    int64_t done = 0;
    while (done < kFileSize) {
      ssize_t put = write(fd, buf + done, kChunk);
      if (put <= 0) break;
      done += put;
    }
    close(fd);
    if (done != kFileSize) state.SkipWithError("write");
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

BENCHMARK(BM_LoadFile_CMem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFile_ReadLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteToFile_CMem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteToFile_WriteLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
