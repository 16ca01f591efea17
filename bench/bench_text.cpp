// The text tools over a 16 MiB generated text, each beside the plain peer a user would pick
// instead, over the same bytes and producing the same results: line reading on each kind of
// stream (and on a user's forwarding stream, which the library cannot see into), word
// reading, search (case-sensitive, case ignored, whole word), replace-all (a sparse word;
// CR LF to LF), and 1,000 key look-ups in a settings text.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_measure.h"
#include "common/file.h"
#include "common/filebase.h"
#include "common/mem.h"
#include "common/memfile.h"
#include "tests/stream_factories.h"

namespace {

constexpr size_t kTextBytes = 16u << 20;
// The read window of the CFile row and the page size of the CMemFile row.
constexpr int kWindowBytes = 64 << 10;
constexpr int kPageBytes = 64 << 10;
constexpr int kSettingsKeys = 1000;
// Once in the text, in its last kilobyte; the case-insensitive search looks for it cased
// differently.
const char kRareWord[] = "zebracorn";
const char kRareWordCased[] = "ZebraCorn";
// About one word in a thousand.
const char kSparseWord[] = "quartz";
const char kSparseReplacement[] = "QUARTZ";

// Lines of nine words from a small vocabulary of letters, digits and underscores, so that
// every split character in the text is a space or a line end and the std:: readers cut the
// same words and lines as the library. Each line ends in CR LF with the chance crlf_percent,
// else in LF; the last line ends too.
std::string MakeText(unsigned crlf_percent) {
  const char *words[] = {"the",   "quick", "brown", "fox",   "jumps", "over",   "lazy", "dog",
                         "alpha", "beta",  "gamma", "delta", "x1",    "y2k_z3", "path_to_file"};
  const unsigned vocabulary = sizeof words / sizeof words[0];
  std::string t;
  t.reserve(kTextBytes + 1024);
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  int on_line = 0;
  auto add = [&](const char *word) {
    t += word;
    if (++on_line < 9) {
      t += ' ';
      return;
    }
    t += next() % 100 < crlf_percent ? "\r\n" : "\n";
    on_line = 0;
  };
  auto fill_to = [&](size_t limit) {
    while (t.size() < limit || on_line != 0) {
      const unsigned r = next();
      add(r % 1024 == 0 ? kSparseWord : words[r % vocabulary]);
    }
  };
  fill_to(kTextBytes - 1024);
  add(kRareWord);
  fill_to(kTextBytes);
  return t;
}

// The text of most rows: about half of its lines end in CR LF.
const std::string &Text() {
  static const std::string text = MakeText(50);
  return text;
}

// The same text with every line ending in CR LF.
const std::string &CrlfText() {
  static const std::string text = MakeText(100);
  return text;
}

// What a reader produced: the tokens and the bytes in them.
struct Tokens {
  int64_t count = 0;
  int64_t bytes = 0;
  bool operator==(const Tokens &o) const { return count == o.count && bytes == o.bytes; }
};

// ======== reading lines and words ====================================================

// The tokens read from s with read, from its start until read reports none.
template <class Read>
Tokens ReadAll(CFileBase *s, CFileBase *token, Read read) {
  s->Seek(0);
  Tokens t;
  while (read(s, token)) {
    t.count++;
    t.bytes += token->GetSize();
  }
  return t;
}

bool ReadOneLine(CFileBase *s, CFileBase *line) { return s->ReadLine(line) != 0; }
bool ReadOneWord(CFileBase *s, CFileBase *word) { return s->ReadWord(word) != 0; }

// The lines of in from its start, the CR before each LF dropped as ReadLine drops it.
template <class In>
Tokens GetLines(In *in) {
  in->clear();
  in->seekg(0);
  Tokens t;
  std::string line;
  while (std::getline(*in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    t.count++;
    t.bytes += static_cast<int64_t>(line.size());
  }
  return t;
}

// The blank-separated words of in from its start.
template <class In>
Tokens GetWords(In *in) {
  in->clear();
  in->seekg(0);
  Tokens t;
  std::string word;
  while (*in >> word) {
    t.count++;
    t.bytes += static_cast<int64_t>(word.size());
  }
  return t;
}

// The peers' results, which each library row must match.
const Tokens &TextLines() {
  static const Tokens lines = [] {
    std::istringstream in(Text());
    return GetLines(&in);
  }();
  return lines;
}

const Tokens &TextWords() {
  static const Tokens words = [] {
    std::istringstream in(Text());
    return GetWords(&in);
  }();
  return words;
}

// The streams the reading rows run on, each holding Text() at offset 0.
enum StreamKind { kMem, kFile, kMemFile, kForwarding };

std::unique_ptr<CFileBase> MakeTextStream(StreamKind kind) {
  switch (kind) {
    case kFile: {
      // A CFile itself: the library sees into no subclass of it.
      static TempFileStream file(Text(), 0);
      std::unique_ptr<CFile> f(new CFile());
      f->SetBufSize(kWindowBytes);
      f->OpenFile(file.path().c_str(), "rb");
      return f;
    }
    case kMemFile: {
      std::unique_ptr<CMemFile> m(new CMemFile());
      m->Init(kPageBytes, static_cast<int>(Text().size() / kPageBytes) + 2);
      m->Write(Text().data(), static_cast<int>(Text().size()));
      m->Seek(0);
      return m;
    }
    case kForwarding:
      return MakeForwardingStream(Text());
    case kMem:
      break;
  }
  return MemWith(Text(), 0);
}

// The library reading the whole text with read, token by token into a CMem.
void ReadRow(benchmark::State &state, StreamKind kind, bool (*read)(CFileBase *, CFileBase *),
             const Tokens &want) {
  std::unique_ptr<CFileBase> s = MakeTextStream(kind);
  CMem token;
  token.Malloc(FILEBASE_LINE_BUF_SIZE);
  const Tokens got = Measure(state, Text().size(), [&] { return ReadAll(s.get(), &token, read); });
  ExpectPeer(state, got, want);
}

void BM_ReadLine(benchmark::State &state, StreamKind kind) {
  ReadRow(state, kind, ReadOneLine, TextLines());
}

void BM_ReadWord(benchmark::State &state, StreamKind kind) {
  ReadRow(state, kind, ReadOneWord, TextWords());
}

void BM_GetlineStringStream(benchmark::State &state) {
  std::istringstream in(Text());
  Measure(state, Text().size(), [&] { return GetLines(&in); });
}

// The same text in a temporary file, read through an std::ifstream.
void BM_GetlineFileStream(benchmark::State &state) {
  TempFileStream file(Text(), 0);
  std::ifstream in(file.path(), std::ios::binary);
  Measure(state, Text().size(), [&] { return GetLines(&in); });
}

void BM_WordsStringStream(benchmark::State &state) {
  std::istringstream in(Text());
  Measure(state, Text().size(), [&] { return GetWords(&in); });
}

// ======== search =====================================================================

enum SearchKind { kCaseSensitive, kIgnoreCase, kWholeWord };

int64_t RareWordAt() { return static_cast<int64_t>(Text().find(kRareWord)); }

void BM_SearchStr(benchmark::State &state, SearchKind kind) {
  std::unique_ptr<CMem> text = MemWith(Text(), 0);
  const char *word = kind == kIgnoreCase ? kRareWordCased : kRareWord;
  const int64_t at = Measure(state, Text().size(), [&] {
    text->Seek(0);
    return text->SearchStr(word, kind != kIgnoreCase, kind == kWholeWord);
  });
  ExpectPeer(state, at, RareWordAt());
}

void BM_Memmem(benchmark::State &state) {
  const std::string &t = Text();
  const int64_t at = Measure(state, t.size(), [&] {
    return static_cast<const char *>(memmem(t.data(), t.size(), kRareWord, strlen(kRareWord))) -
           t.data();
  });
  ExpectPeer(state, at, RareWordAt());
}

void BM_Strcasestr(benchmark::State &state) {
  const std::string &t = Text();
  const int64_t at =
      Measure(state, t.size(), [&] { return strcasestr(t.c_str(), kRareWordCased) - t.c_str(); });
  ExpectPeer(state, at, RareWordAt());
}

// ======== replace ====================================================================

struct ReplaceCase {
  const std::string &(*text)();
  const char *from;
  const char *to;
};
const ReplaceCase kSparse = {Text, kSparseWord, kSparseReplacement};
const ReplaceCase kCrlf = {CrlfText, "\r\n", "\n"};

// The peer: the case's text with every match replaced, written into out (room for the
// result); memmem finds each match and memcpy moves the bytes before it and the
// replacement. The bytes written.
size_t ReplaceAll(const ReplaceCase &c, char *out) {
  const std::string &t = c.text();
  const size_t from_len = strlen(c.from), to_len = strlen(c.to);
  const char *p = t.data(), *end = p + t.size();
  char *o = out;
  while (const char *q =
             static_cast<const char *>(memmem(p, static_cast<size_t>(end - p), c.from, from_len))) {
    memcpy(o, p, static_cast<size_t>(q - p));
    o += q - p;
    memcpy(o, c.to, to_len);
    o += to_len;
    p = q + from_len;
  }
  memcpy(o, p, static_cast<size_t>(end - p));
  return static_cast<size_t>(o + (end - p) - out);
}

// Neither replacement is longer than what it replaces, so the text's size is room enough.
std::string Replaced(const ReplaceCase &c) {
  std::string out(c.text().size(), '\0');
  out.resize(ReplaceAll(c, &out[0]));
  return out;
}

void BM_ReplaceStr(benchmark::State &state, const ReplaceCase &c) {
  std::unique_ptr<CMem> text = MemWith(c.text(), 0);
  CMem out;
  out.Malloc(static_cast<int>(c.text().size()));
  Measure(state, c.text().size(), [&] {
    text->Seek(0);
    text->ReplaceStr(c.from, c.to, 1, 0, &out);
    return out.GetSize();
  });
  ExpectPeer(state, std::string(out.GetRawBuf(), static_cast<size_t>(out.GetSize())), Replaced(c));
}

void BM_ReplaceLoop(benchmark::State &state, const ReplaceCase &c) {
  std::vector<char> out(c.text().size());
  Measure(state, c.text().size(), [&] { return ReplaceAll(c, out.data()); });
}

// ======== settings ===================================================================

// kSettingsKeys lines "setting_NNNN = value number N" with CR LF ends, and their keys.
const std::string &Settings() {
  static const std::string text = [] {
    std::string t;
    char line[64];
    for (int i = 0; i < kSettingsKeys; i++) {
      snprintf(line, sizeof line, "setting_%04d = value number %d\r\n", i, i);
      t += line;
    }
    return t;
  }();
  return text;
}

const std::vector<std::string> &SettingsKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    char key[32];
    for (int i = 0; i < kSettingsKeys; i++) {
      snprintf(key, sizeof key, "setting_%04d", i);
      k.push_back(key);
    }
    return k;
  }();
  return keys;
}

// What looking up every key reads: each look-up scans from the start to the end of the
// key's line.
size_t SettingsScanned() {
  size_t bytes = 0;
  for (const std::string &key : SettingsKeys())
    bytes += Settings().find('\n', Settings().find(key)) + 1;
  return bytes;
}

// The peer's look-up: lines found with memchr, the key compared at a line's start with case
// ignored, blanks and a ':' or '=' after it, the value (blanks before it skipped, the CR
// before the line end dropped) copied into value. Its length, or -1 when no line has the key.
int64_t LookUp(const std::string &key, char *value) {
  const std::string &t = Settings();
  const char *p = t.data(), *end = p + t.size();
  auto skip_blanks = [](const char *q, const char *eol) {
    while (q < eol && (*q == ' ' || *q == '\t')) q++;
    return q;
  };
  while (p < end) {
    const char *eol = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!eol) eol = end;
    if (static_cast<size_t>(eol - p) >= key.size() &&
        strncasecmp(p, key.c_str(), key.size()) == 0) {
      const char *q = skip_blanks(p + key.size(), eol);
      if (q < eol && (*q == ':' || *q == '=')) {
        q = skip_blanks(q + 1, eol);
        const char *v_end = eol > q && eol[-1] == '\r' ? eol - 1 : eol;
        memcpy(value, q, static_cast<size_t>(v_end - q));
        return v_end - q;
      }
    }
    p = eol + 1;
  }
  return -1;
}

Tokens LookUpAll() {
  char value[FILEBASE_LINE_BUF_SIZE];
  Tokens t;
  for (const std::string &key : SettingsKeys()) {
    const int64_t n = LookUp(key, value);
    if (n < 0) continue;
    t.count++;
    t.bytes += n;
  }
  return t;
}

void BM_ReadKeyValue(benchmark::State &state) {
  std::unique_ptr<CMem> text = MemWith(Settings(), 0);
  CMem value;
  value.Malloc(FILEBASE_LINE_BUF_SIZE);
  const Tokens got = Measure(state, SettingsScanned(), [&] {
    Tokens t;
    for (const std::string &key : SettingsKeys()) {
      if (!text->ReadKeyValue(key.c_str(), &value)) continue;
      t.count++;
      t.bytes += value.GetSize();
    }
    return t;
  });
  ExpectPeer(state, got, LookUpAll());
}

void BM_LineScanLookUp(benchmark::State &state) {
  Measure(state, SettingsScanned(), LookUpAll);
}

}  // namespace

BENCHMARK_CAPTURE(BM_ReadLine, CMem, kMem)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadLine, Forwarding, kForwarding)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadLine, CMemFile, kMemFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetlineStringStream)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadLine, CFile, kFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetlineFileStream)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadWord, CMem, kMem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordsStringStream)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchStr, case_sensitive, kCaseSensitive)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchStr, whole_word, kWholeWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memmem)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchStr, ignore_case, kIgnoreCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Strcasestr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReplaceStr, sparse_word, kSparse)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReplaceLoop, sparse_word, kSparse)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReplaceStr, crlf, kCrlf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReplaceLoop, crlf, kCrlf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadKeyValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineScanLookUp)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
