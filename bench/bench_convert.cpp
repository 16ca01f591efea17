// Whole-text conversions: ConvertText from one CMem into another beside one iconv(3) call
// over the same bytes into a buffer, for each pair of GBK, UTF-8 and wide text, over a
// 1 MiB generated GBK text (and its UTF-8 and wide forms); and GBK to UTF-8 from a paged
// stream and from one the library cannot see into.
#include <iconv.h>
#include <stdint.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/filebase.h"
#include "common/mem.h"
#include "common/memfile.h"
#include "tests/stream_factories.h"

namespace {

constexpr size_t kTextBytes = 1u << 20;

// Chinese text as GBK: runs of 2 to 17 characters of the first level block
// (B0A1..D7F9) drawn with a bias towards its start, each run closed by a full-width comma
// or stop, and now and then an ASCII word, a number or a line end between them.
std::string MakeGbkText() {
  std::string t;
  t.reserve(kTextBytes + 64);
  uint32_t seed = 2024;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  while (t.size() < kTextBytes) {
    for (uint32_t run = 2 + next(16); run > 0; run--) {
      // The smaller of two draws: low rows (the common characters) come up more often.
      uint32_t a = next(39), b = next(39);
      t += static_cast<char>(0xB0 + (a < b ? a : b));
      t += static_cast<char>(0xA1 + next(94 - 5 * (a < b ? a == 38 : b == 38)));
    }
    t += next(3) ? "\xA3\xAC" : "\xA1\xA3";
    switch (next(8)) {
      case 0: t += " daxbase "; break;
      case 1: t += std::to_string(next(100000)); break;
      case 2: t += "\r\n"; break;
      default: break;
    }
  }
  return t;
}

const char *IconvName(int set) {
  return set == CHARSET_GBK ? "CP936" : (set == CHARSET_UTF8 ? "UTF-8" : "UTF-32LE");
}

// in converted by one iconv call into out (large enough).
size_t IconvOnce(iconv_t cd, const std::string &in, std::vector<char> *out) {
  char *ip = const_cast<char *>(in.data());
  size_t il = in.size();
  char *op = out->data();
  size_t ol = out->size();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  iconv(cd, &ip, &il, &op, &ol);
  return out->size() - ol;
}

// The text in a set.
const std::string &Text(int set) {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> all(4);
    all[CHARSET_GBK] = MakeGbkText();
    for (int set : {CHARSET_UTF8, CHARSET_WIDE}) {
      iconv_t cd = iconv_open(IconvName(set), IconvName(CHARSET_GBK));
      std::vector<char> out(all[CHARSET_GBK].size() * 4);
      all[set].assign(out.data(), IconvOnce(cd, all[CHARSET_GBK], &out));
      iconv_close(cd);
    }
    return all;
  }();
  return texts[static_cast<size_t>(set)];
}

struct Pair {
  int from, to;
  const char *label;
};
const Pair kPairs[] = {
    {CHARSET_GBK, CHARSET_UTF8, "GBK to UTF-8"},   {CHARSET_UTF8, CHARSET_GBK, "UTF-8 to GBK"},
    {CHARSET_UTF8, CHARSET_WIDE, "UTF-8 to wide"}, {CHARSET_GBK, CHARSET_WIDE, "GBK to wide"},
    {CHARSET_WIDE, CHARSET_GBK, "wide to GBK"},    {CHARSET_WIDE, CHARSET_UTF8, "wide to UTF-8"},
};

const Pair &PairOf(benchmark::State &state) {
  const Pair &p = kPairs[state.range(0)];
  state.SetLabel(p.label);
  return p;
}

void BM_ConvertText(benchmark::State &state) {
  const Pair &p = PairOf(state);
  const std::string &text = Text(p.from);
  CMem in;
  in.SetRawBuf(const_cast<char *>(text.data()), static_cast<int>(text.size()), true);
  CMem out;
  out.Malloc(static_cast<int>(Text(p.to).size()) + 16);
  for (auto _ : state) {
    in.Seek(0);
    out.SetSize(0);
    benchmark::DoNotOptimize(in.ConvertText(p.from, p.to, &out, 0, nullptr));
  }
  if (StreamBytes(&out) != Text(p.to)) state.SkipWithError("output differs from iconv's");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Iconv(benchmark::State &state) {
  const Pair &p = PairOf(state);
  const std::string &text = Text(p.from);
  iconv_t cd = iconv_open(IconvName(p.to), IconvName(p.from));
  std::vector<char> out(Text(p.to).size() + 16);
  size_t n = 0;
  for (auto _ : state) {
    n = IconvOnce(cd, text, &out);
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(cd);
  if (std::string(out.data(), n) != Text(p.to)) state.SkipWithError("output differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// GBK to UTF-8 from other inputs: a CMemFile of 64 KiB pages (read in place, page by
// page) and a stream the library cannot see into (a forwarding stream over a CMem, read a
// byte per Read).
void BM_ConvertTextFrom(benchmark::State &state) {
  const std::string &text = Text(CHARSET_GBK);
  CMemFile paged;
  paged.Init(CMEMFILE_DEFAULT_PAGE_SIZE, static_cast<int>(text.size() >> 16) + 2);
  paged.Write(text.data(), static_cast<int>(text.size()));
  ForwardingStream forwarding(MemWith(text, 0));
  CFileBase *in = state.range(0) == 0 ? static_cast<CFileBase *>(&paged) : &forwarding;
  state.SetLabel(state.range(0) == 0 ? "GBK to UTF-8 from a CMemFile" : "from a forwarding stream");
  CMem out;
  out.Malloc(static_cast<int>(Text(CHARSET_UTF8).size()) + 16);
  for (auto _ : state) {
    in->Seek(0);
    out.SetSize(0);
    benchmark::DoNotOptimize(in->ConvertText(CHARSET_GBK, CHARSET_UTF8, &out, 0, nullptr));
  }
  if (StreamBytes(&out) != Text(CHARSET_UTF8)) state.SkipWithError("output differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_ConvertText)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertTextFrom)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
