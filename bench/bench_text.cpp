// The text tools over a 16 MiB generated text copied into a CMem that owns it, each beside
// a plain std:: peer over the same bytes: line and word reading, search (case-sensitive and
// not), replace-all, and a key lookup in a 10,000-line settings text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "common/filebase.h"
#include "common/mem.h"
#include "tests/stream_factories.h"

namespace {

constexpr size_t kTextBytes = 16u << 20;
constexpr int kSettingsLines = 10000;
const char kRareWord[] = "zebracorn";  // once, near the end
const char kFrequentWord[] = "the";

// Lines of words from a small vocabulary, CRLF ends now and then, the rare word once in the
// last kilobyte.
const std::string &Text() {
  static const std::string text = [] {
    const char *words[] = {"the",   "quick", "brown", "fox",   "jumps",
                           "over",  "lazy",  "dog",   "alpha", "beta",
                           "gamma", "delta", "x=1;",  "(y)",   "path/to/file"};
    std::string t;
    t.reserve(kTextBytes + 64);
    unsigned seed = 12345;
    int on_line = 0;
    auto fill_to = [&](size_t limit) {
      while (t.size() < limit) {
        seed = seed * 1103515245u + 12345u;
        t += words[(seed >> 16) % (sizeof words / sizeof words[0])];
        if (++on_line == 9) {
          t += (seed & 0x100) ? "\r\n" : "\n";
          on_line = 0;
        } else {
          t += ' ';
        }
      }
    };
    fill_to(kTextBytes - 1024);
    t += std::string(kRareWord) + ' ';
    fill_to(kTextBytes);
    return t;
  }();
  return text;
}

const std::string &Settings() {
  static const std::string text = [] {
    std::string t;
    char line[64];
    for (int i = 0; i < kSettingsLines; i++) {
      snprintf(line, sizeof line, "setting_%05d = value number %d\r\n", i, i);
      t += line;
    }
    return t;
  }();
  return text;
}

char g_last_key[32];
const char *LastKey() {
  snprintf(g_last_key, sizeof g_last_key, "setting_%05d", kSettingsLines - 1);
  return g_last_key;
}

struct LineBuf {
  LineBuf() { mem.Malloc(FILEBASE_LINE_BUF_SIZE); }
  CMem mem;
};

// Reads tokens with read until it reports none, over and over.
template <class Reader>
void ReadToEnd(benchmark::State &state, Reader read) {
  std::unique_ptr<CMem> text = MemWith(Text(), 0);
  LineBuf token;
  for (auto _ : state) {
    text->Seek(0);
    int64_t tokens = 0;
    while (read(text.get(), &token.mem)) tokens++;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
}

void BM_ReadLine(benchmark::State &state) {
  ReadToEnd(state, [](CMem *t, CFileBase *out) { return t->ReadLine(out) != 0; });
}

void BM_StdGetline(benchmark::State &state) {
  for (auto _ : state) {
    std::istringstream in(Text());
    std::string line;
    int64_t lines = 0;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines++;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
}

void BM_ReadWord(benchmark::State &state) {
  ReadToEnd(state, [](CMem *t, CFileBase *out) { return t->ReadWord(out) != 0; });
}

// Peer: the same words (a split character alone, or a run of other bytes) cut from a
// std::string with find_first_of, empty characters skipped.
void BM_StdWords(benchmark::State &state) {
  const std::string &t = Text();
  const std::string split(CFileBase::kDefaultSplitChars);
  const std::string split_nul = split + std::string(1, '\0');
  for (auto _ : state) {
    int64_t words = 0;
    size_t at = 0;
    std::string word;
    while ((at = t.find_first_not_of(" \t\r\n", at)) != std::string::npos) {
      size_t end =
          split_nul.find(t[at]) != std::string::npos ? at + 1 : t.find_first_of(split_nul, at);
      if (end == std::string::npos) end = t.size();
      word.assign(t, at, end - at);
      words++;
      at = end;
    }
    benchmark::DoNotOptimize(words);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.size()));
}

void BM_SearchStr(benchmark::State &state) {
  std::unique_ptr<CMem> text = MemWith(Text(), 0);
  const int case_sensitive = static_cast<int>(state.range(0));
  for (auto _ : state) {
    text->Seek(0);
    benchmark::DoNotOptimize(text->SearchStr(kRareWord, case_sensitive, 0));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
}

void BM_StdFind(benchmark::State &state) {
  const std::string &t = Text();
  for (auto _ : state) benchmark::DoNotOptimize(t.find(kRareWord));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.size()));
}

// Peer of the case-insensitive search: std::search folding both sides per comparison.
void BM_StdSearchNoCase(benchmark::State &state) {
  const std::string &t = Text();
  const std::string word(kRareWord);
  auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  };
  for (auto _ : state)
    benchmark::DoNotOptimize(std::search(t.begin(), t.end(), word.begin(), word.end(), same));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.size()));
}

void BM_ReplaceStr(benchmark::State &state) {
  std::unique_ptr<CMem> text = MemWith(Text(), 0);
  CMem out;
  out.Malloc(static_cast<int>(Text().size() * 2));
  for (auto _ : state) {
    text->Seek(0);
    text->ReplaceStr(kFrequentWord, "THE", 1, 0, &out);
    benchmark::DoNotOptimize(out.GetSize());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
}

void BM_StdReplaceAll(benchmark::State &state) {
  const std::string &t = Text();
  const std::string from(kFrequentWord), to("THE");
  for (auto _ : state) {
    std::string out;
    out.reserve(t.size() * 2);
    size_t p = 0;
    for (size_t q; (q = t.find(from, p)) != std::string::npos; p = q + from.size()) {
      out.append(t, p, q - p);
      out += to;
    }
    out.append(t, p, std::string::npos);
    benchmark::DoNotOptimize(out.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.size()));
}

void BM_ReadKeyValue(benchmark::State &state) {
  std::unique_ptr<CMem> text = MemWith(Settings(), 0);
  LineBuf value;
  const char *key = LastKey();
  for (auto _ : state) benchmark::DoNotOptimize(text->ReadKeyValue(key, &value.mem));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Settings().size()));
}

// Peer: line by line over a std::string, key up to the first of ":,=", trimmed, compared
// ignoring case; the value after the separator with its leading spaces skipped.
void BM_StdSettingsParser(benchmark::State &state) {
  const std::string &t = Settings();
  const std::string key = LastKey();
  for (auto _ : state) {
    std::string value;
    size_t at = 0;
    while (at < t.size()) {
      size_t end = t.find('\n', at);
      if (end == std::string::npos) end = t.size();
      std::string line = t.substr(at, end - at);
      at = end + 1;
      line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
      const size_t sep = line.find_first_of(":,=");
      if (sep == std::string::npos || line[sep] == ',') continue;
      const size_t k0 = line.find_first_not_of(" \t");
      const size_t k1 = line.find_last_not_of(" \t", sep - 1);
      if (k0 >= sep || k1 == std::string::npos) continue;
      if (strcasecmp(line.substr(k0, k1 - k0 + 1).c_str(), key.c_str()) != 0) continue;
      const size_t v = line.find_first_not_of(" \t", sep + 1);
      value = v == std::string::npos ? std::string() : line.substr(v);
      break;
    }
    benchmark::DoNotOptimize(value.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.size()));
}

}  // namespace

BENCHMARK(BM_ReadLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdGetline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchStr)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSearchNoCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceStr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdReplaceAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadKeyValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSettingsParser)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
