// Converting a 1 MiB GBK text to Unicode one character at a time: Getc_GB on a CMem plus
// crt_gbk_char_to_unicode, beside iconv called once per character and one bulk iconv, all
// three writing the same code points into an array.
#include <iconv.h>
#include <stdint.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_measure.h"
#include "common/ff_convert.h"
#include "common/mem.h"
#include "platform/crt_linux.h"

namespace {

constexpr size_t kTextBytes = 1u << 20;
// Fixed seed: every run converts the same texts.
constexpr unsigned kSeed = 12345;

// The two texts: every two-byte code equally likely (the search's worst case, nothing stays
// in cache), and a text-like mix where the common characters (the 3,755 of the first level
// block, 0xB0A1..0xD7F9) follow a Zipf law, with punctuation and ASCII between them.
enum TextKind { kUniform = 0, kTextLike = 1 };

void AppendGbk(std::string *t, unsigned g) {
  if (g >= 0x100) *t += static_cast<char>(g >> 8);
  *t += static_cast<char>(g & 0xFF);
}

std::string MakeText(TextKind kind) {
  std::mt19937 rng(kSeed);
  std::vector<unsigned> common;
  for (int i = 1; i < FF_CONVERT_PAIRS; i++) {
    if (oem2uni[i][0] >= 0xB0A1 && oem2uni[i][0] <= 0xD7F9 && (oem2uni[i][0] & 0xFF) >= 0xA1) {
      common.push_back(oem2uni[i][0]);
    }
  }
  std::shuffle(common.begin(), common.end(), rng);  // frequency rank apart from code order
  std::vector<double> weights;
  for (size_t r = 0; r < common.size(); r++) weights.push_back(1.0 / static_cast<double>(r + 1));
  std::discrete_distribution<size_t> zipf(weights.begin(), weights.end());
  std::uniform_int_distribution<int> any(1, FF_CONVERT_PAIRS - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  const unsigned punctuation[] = {0xA3AC, 0xA1A3, 0xA1A2};  // full-width comma, stop, pause
  std::string t;
  t.reserve(kTextBytes + 2);
  while (t.size() < kTextBytes) {
    int p = percent(rng);
    if (kind == kUniform) {
      AppendGbk(&t, p < 10 ? 'a' + p : oem2uni[any(rng)][0]);
    } else if (p < 8) {
      AppendGbk(&t, punctuation[p % 3]);
    } else if (p < 14) {
      AppendGbk(&t, p < 12 ? 'a' + p : ' ');
    } else {
      AppendGbk(&t, common[zipf(rng)]);
    }
  }
  return t;
}

// The text the benchmark's argument names, labelled. Never the single byte 0x80, which
// iconv's GBK lacks.
const std::string &GbkText(benchmark::State &state) {
  static const std::string texts[] = {MakeText(kUniform), MakeText(kTextLike)};
  state.SetLabel(state.range(0) == kUniform ? "uniform" : "text-like");
  return texts[state.range(0)];
}

// The converter of both iconv peers; null, with the benchmark marked skipped, when the C
// library has no GBK.
iconv_t OpenGbkToUtf32(benchmark::State &state) {
  iconv_t cd = iconv_open("UTF-32LE", "GBK");
  if (cd != reinterpret_cast<iconv_t>(-1)) return cd;
  state.SkipWithError("iconv has no GBK");
  return nullptr;
}

// The code points of text from one iconv call, into codes (a unit for each byte at
// least): the units written.
size_t IconvBulk(iconv_t cd, const std::string &text, std::vector<uint32_t> *codes) {
  char *in = const_cast<char *>(text.data());
  size_t in_left = text.size();
  char *out = reinterpret_cast<char *>(codes->data());
  size_t out_left = codes->size() * sizeof (*codes)[0];
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  iconv(cd, &in, &in_left, &out, &out_left);
  return codes->size() - out_left / sizeof (*codes)[0];
}

// The code points every row must produce; empty when iconv has no GBK.
std::vector<uint32_t> ExpectedCodes(const std::string &text) {
  std::vector<uint32_t> codes(text.size());
  iconv_t cd = iconv_open("UTF-32LE", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  codes.resize(IconvBulk(cd, text, &codes));
  iconv_close(cd);
  return codes;
}

// Runs convert (the units it wrote into codes, a unit for each byte) and checks them
// against one bulk iconv.
template <class Convert>
void ConvertRow(benchmark::State &state, const std::string &text, Convert convert) {
  std::vector<uint32_t> codes(text.size());
  const size_t n = Measure(state, text.size(), [&] { return convert(codes.data()); });
  codes.resize(n);
  ExpectPeer(state, codes, ExpectedCodes(text));
}

void BM_GetcGbAndConvert(benchmark::State &state) {
  const std::string &text = GbkText(state);
  CMem mem;
  mem.SetRawBuf(const_cast<char *>(text.data()), static_cast<int>(text.size()), true);
  const int64_t size = mem.GetSize();
  ConvertRow(state, text, [&](uint32_t *codes) {
    char letter[3];
    size_t n = 0;
    mem.Seek(0);
    while (mem.GetOffset() < size) {
      mem.Getc_GB(letter);
      codes[n++] = static_cast<uint32_t>(crt_gbk_char_to_unicode(letter));
    }
    return n;
  });
}
BENCHMARK(BM_GetcGbAndConvert)->Arg(kUniform)->Arg(kTextLike)->Unit(benchmark::kMillisecond);

void BM_IconvPerCharacter(benchmark::State &state) {
  const std::string &text = GbkText(state);
  iconv_t cd = OpenGbkToUtf32(state);
  if (!cd) return;
  ConvertRow(state, text, [&](uint32_t *codes) {
    size_t n = 0;
    const char *p = text.data();
    const char *end = p + text.size();
    while (p < end) {
      size_t len = static_cast<unsigned char>(*p) < 0x80 ? 1 : 2;
      size_t in_left = len;
      char *in = const_cast<char *>(p);
      char *out = reinterpret_cast<char *>(codes + n);
      size_t out_left = sizeof codes[0];
      iconv(cd, &in, &in_left, &out, &out_left);
      p += len;
      n++;
    }
    return n;
  });
  iconv_close(cd);
}
BENCHMARK(BM_IconvPerCharacter)->Arg(kUniform)->Arg(kTextLike)->Unit(benchmark::kMillisecond);

void BM_IconvBulk(benchmark::State &state) {
  const std::string &text = GbkText(state);
  iconv_t cd = OpenGbkToUtf32(state);
  if (!cd) return;
  std::vector<uint32_t> codes(text.size());
  Measure(state, text.size(), [&] { return IconvBulk(cd, text, &codes); });
  iconv_close(cd);
}
BENCHMARK(BM_IconvBulk)->Arg(kUniform)->Arg(kTextLike)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
