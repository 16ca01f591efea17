// The text tools run twice on the same bytes: once on a library stream, whose bytes the
// tools see in memory, and once through a forwarding stream the library cannot see into,
// which takes every tool down the unit-by-unit path. Both runs must agree on everything a
// caller can observe: results, output bytes and offsets, the stream's offset and content,
// and the log. Shared by the differential test and the fuzz target.
#ifndef DAXBASE_TESTS_TEXT_DIFFERENTIAL_H
#define DAXBASE_TESTS_TEXT_DIFFERENTIAL_H

#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/combfile.h"
#include "common/file.h"
#include "common/filebase.h"
#include "common/mem.h"
#include "common/memfile.h"
#include "stream_factories.h"
#include "testutil.h"

namespace textdiff {

// A stream kind: makes a stream holding given bytes; seed varies how (cut points).
struct Kind {
  const char *name;
  std::function<std::unique_ptr<CFileBase>(const std::string &bytes, uint32_t seed)> make;
};

inline uint32_t NextRandom(uint32_t *x) {
  *x = *x * 1103515245u + 12345u;
  return *x >> 8;
}

// Objects kept alive for the streams that borrow them (bytes, combined streams' members,
// temporary files) until the next Forget().
inline std::vector<std::shared_ptr<void>> &Kept() {
  static std::vector<std::shared_ptr<void>> kept;
  return kept;
}
template <class T>
T *Keep(std::unique_ptr<T> object) {
  T *raw = object.get();
  Kept().push_back(std::shared_ptr<T>(std::move(object)));
  return raw;
}
inline char *Keep(const std::string &bytes) {
  return Keep(std::make_unique<std::string>(bytes))->data();
}
inline void Forget() { Kept().clear(); }

inline std::unique_ptr<CFileBase> MakeOwnedMem(const std::string &bytes, int room) {
  return MemWith(bytes, room);
}

// Exactly a CMem, over a read-only copy of the bytes.
inline std::unique_ptr<CFileBase> MakeConstMem(const std::string &bytes) {
  std::unique_ptr<CMem> m(new CMem());
  m->SetRawBuf(Keep(bytes), static_cast<int>(bytes.size()), true);
  return m;
}

// A CCombFile itself (the library sees into no subclass), cut at seeded points into CMem
// and, now and then, CMemFile members.
inline std::unique_ptr<CFileBase> MakeComb(const std::string &bytes, uint32_t seed) {
  std::unique_ptr<CCombFile> comb(new CCombFile());
  comb->Init(static_cast<int>(bytes.size()) + 2);
  for (size_t at = 0; at < bytes.size();) {
    // Short pieces, fewer of them in a long text (each step looks the member up).
    size_t len = 1 + NextRandom(&seed) % (9 + bytes.size() / 8);
    if (len > bytes.size() - at) len = bytes.size() - at;
    CFileBase *member;
    if (NextRandom(&seed) % 4 == 0) {
      std::unique_ptr<CMemFile> m(new CMemFile());
      m->Init(32, static_cast<int>(len / 32) + 4);
      m->Write(bytes.data() + at, static_cast<int>(len));
      m->Seek(0);
      member = Keep(std::move(m));
    } else {
      member = Keep(MemWith(bytes.substr(at, len), 0));
    }
    comb->AddFile(member);
    at += len;
  }
  return comb;
}

// A CFile itself over the bytes written to a temporary file, with a window of window bytes
// (none for 0).
inline std::unique_ptr<CFileBase> MakeFile(const std::string &bytes, int window) {
  TempFile *file = Keep(std::make_unique<TempFile>(bytes));
  std::unique_ptr<CFile> f(new CFile());
  if (window > 0) f->SetBufSize(window);
  f->OpenFile(file->path().c_str(), "rb");
  return f;
}

inline std::unique_ptr<CFileBase> MakeMemFile(const std::string &bytes, int page) {
  std::unique_ptr<CMemFile> m(new CMemFile());
  m->Init(page, static_cast<int>(bytes.size() / static_cast<size_t>(page)) + 64);
  m->Write(bytes.data(), static_cast<int>(bytes.size()));
  m->Seek(0);
  return m;
}

// The subjects: every library stream the tools see into, in the variants that matter.
inline const std::vector<Kind> &Kinds() {
  static const std::vector<Kind> kinds = {
      {"CMem", [](const std::string &b, uint32_t) { return MakeOwnedMem(b, 64); }},
      {"CMem full", [](const std::string &b, uint32_t) { return MakeOwnedMem(b, 0); }},
      {"CMem read-only", [](const std::string &b, uint32_t) { return MakeConstMem(b); }},
      {"CMemFile/32", [](const std::string &b, uint32_t) { return MakeMemFile(b, 32); }},
      {"CFile", [](const std::string &b, uint32_t) { return MakeFile(b, 0); }},
      {"CFile/7", [](const std::string &b, uint32_t) { return MakeFile(b, 7); }},
      {"CFile/64K", [](const std::string &b, uint32_t) { return MakeFile(b, 65536); }},
      {"CCombFile", MakeComb},
  };
  return kinds;
}

}  // namespace textdiff


namespace textdiff {

// What one tool call gets: the stream, a second stream of the same kind (pattern, key),
// the output, texts for the string arguments, and random bits for the flags.
struct Args {
  CFileBase *s;
  CFileBase *aux;
  CFileBase *out;
  const char *word;
  const wchar_t *wword;
  const char *word2;  // may be null
  const wchar_t *wword2;
  uint32_t bits;
  std::string *extra;  // what a tool hands back besides its result
};

struct Tool {
  const char *name;
  int64_t (*run)(const Args &a);
};

inline int Bit(const Args &a, int i) { return static_cast<int>((a.bits >> i) & 1); }

inline const char *SplitList(const Args &a) {
  static const char *const lists[] = {":,=", "=", ";", "=,:", ":"};
  return lists[(a.bits >> 8) % 5];
}
inline const wchar_t *SplitListW(const Args &a) {
  static const wchar_t *const lists[] = {L":,=", L"=", L";", L"=,:", L":"};
  return lists[(a.bits >> 8) % 5];
}

inline int64_t GetcInto(const Args &a, bool utf8) {
  char buf[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  const int r = utf8 ? a.s->Getc_Utf8(buf) : a.s->Getc_GB(buf);
  a.extra->append(buf, sizeof buf);
  return r;
}

#define TEXTDIFF_TOOL(name, expr) {name, [](const Args &a) -> int64_t { return (expr); }}

// Every text tool, narrow and wide, forwards and backwards, in the order they run on one
// stream.
inline const std::vector<Tool> &Tools() {
  static const std::vector<Tool> tools = {
      TEXTDIFF_TOOL("SkipEmptyChars", a.s->SkipEmptyChars()),
      TEXTDIFF_TOOL("SkipEmptyChars_Reverse", a.s->SkipEmptyChars_Reverse()),
      TEXTDIFF_TOOL("SkipEmptyCharsW", a.s->SkipEmptyCharsW()),
      TEXTDIFF_TOOL("SkipEmptyCharsW_Reverse", a.s->SkipEmptyCharsW_Reverse()),
      TEXTDIFF_TOOL("ReadWordWithEmptyChar", a.s->ReadWordWithEmptyChar(a.out)),
      TEXTDIFF_TOOL("ReadWordWithEmptyChar_Reverse", a.s->ReadWordWithEmptyChar_Reverse(a.out)),
      TEXTDIFF_TOOL("ReadWord", a.s->ReadWord(a.out)),
      TEXTDIFF_TOOL("ReadWord_Reverse", a.s->ReadWord_Reverse(a.out)),
      TEXTDIFF_TOOL("ReadWordWithEmptyCharW", a.s->ReadWordWithEmptyCharW(a.out)),
      TEXTDIFF_TOOL("ReadWordWithEmptyCharW_Reverse", a.s->ReadWordWithEmptyCharW_Reverse(a.out)),
      TEXTDIFF_TOOL("ReadWordW", a.s->ReadWordW(a.out)),
      TEXTDIFF_TOOL("ReadWordW_Reverse", a.s->ReadWordW_Reverse(a.out)),
      TEXTDIFF_TOOL("ReadString", a.s->ReadString(a.out)),
      TEXTDIFF_TOOL("ReadString_Reverse", a.s->ReadString_Reverse(a.out)),
      TEXTDIFF_TOOL("ReadStringW", a.s->ReadStringW(a.out)),
      TEXTDIFF_TOOL("ReadStringW_Reverse", a.s->ReadStringW_Reverse(a.out)),
      TEXTDIFF_TOOL("ReadLine", a.s->ReadLine(a.out)),
      TEXTDIFF_TOOL("ReadLine_Reverse()", a.s->ReadLine_Reverse()),
      TEXTDIFF_TOOL("ReadLine_Reverse", a.s->ReadLine_Reverse(a.out)),
      TEXTDIFF_TOOL("ReadLineW", a.s->ReadLineW(a.out)),
      TEXTDIFF_TOOL("ReadLine_ReverseW()", a.s->ReadLine_ReverseW()),
      TEXTDIFF_TOOL("ReadLine_ReverseW", a.s->ReadLine_ReverseW(a.out)),
      TEXTDIFF_TOOL("ReadLineW(index)", a.s->ReadLineW(a.bits % 5, a.out)),
      TEXTDIFF_TOOL("ReadQuoteStr", a.s->ReadQuoteStr('\\', "\"'\n"[a.bits % 3], a.out)),
      TEXTDIFF_TOOL("ReadCStr", a.s->ReadCStr(a.out)),
      TEXTDIFF_TOOL("ReadLeftStr", a.s->ReadLeftStr(a.out, Bit(a, 0))),
      TEXTDIFF_TOOL("ReadLeftStrW", a.s->ReadLeftStrW(a.out, Bit(a, 0))),
      TEXTDIFF_TOOL("Split", a.s->Split(a.out)),
      TEXTDIFF_TOOL("SplitW", a.s->SplitW(a.out)),
      TEXTDIFF_TOOL("Dump", a.s->Dump()),
      TEXTDIFF_TOOL("StrCmp(file)", a.s->StrCmp(a.aux)),
      TEXTDIFF_TOOL("StrCmp(str)", a.s->StrCmp(a.word)),
      TEXTDIFF_TOOL("StrICmp(file)", a.s->StrICmp(a.aux)),
      TEXTDIFF_TOOL("StrICmp(str)", a.s->StrICmp(a.word)),
      TEXTDIFF_TOOL("StrCmpW(file)", a.s->StrCmpW(a.aux)),
      TEXTDIFF_TOOL("StrCmpW(str)", a.s->StrCmpW(a.wword)),
      TEXTDIFF_TOOL("StrICmpW(file)", a.s->StrICmpW(a.aux)),
      TEXTDIFF_TOOL("StrICmpW(str)", a.s->StrICmpW(a.wword)),
      TEXTDIFF_TOOL("StartWith(file)", a.s->StartWith(a.aux, Bit(a, 0), Bit(a, 1))),
      TEXTDIFF_TOOL("StartWith(str)", a.s->StartWith(a.word, Bit(a, 0), Bit(a, 1))),
      TEXTDIFF_TOOL("EndWith(file)", a.s->EndWith(a.aux, Bit(a, 0), Bit(a, 1))),
      TEXTDIFF_TOOL("EndWith(str)", a.s->EndWith(a.word, Bit(a, 0), Bit(a, 1))),
      TEXTDIFF_TOOL("StartWithW(file)", a.s->StartWithW(a.aux, Bit(a, 0), Bit(a, 1))),
      TEXTDIFF_TOOL("StartWithW(str)", a.s->StartWithW(a.wword, Bit(a, 0), Bit(a, 1))),
      TEXTDIFF_TOOL("EndWithW(file)", a.s->EndWithW(a.aux, Bit(a, 0), Bit(a, 1))),
      TEXTDIFF_TOOL("EndWithW(str)", a.s->EndWithW(a.wword, Bit(a, 0), Bit(a, 1))),
      TEXTDIFF_TOOL("SearchStr", a.s->SearchStr(a.word, Bit(a, 0), Bit(a, 1))),
      TEXTDIFF_TOOL("SearchStrW", a.s->SearchStrW(a.wword, Bit(a, 0), Bit(a, 1))),
      TEXTDIFF_TOOL("ReplaceStr", a.s->ReplaceStr(a.word, a.word2, Bit(a, 0), Bit(a, 1), a.out)),
      TEXTDIFF_TOOL("ReplaceStrW",
                    a.s->ReplaceStrW(a.wword, a.wword2, Bit(a, 0), Bit(a, 1), a.out)),
      TEXTDIFF_TOOL("SearchBin", a.s->SearchBin(a.aux)),
      TEXTDIFF_TOOL("ReadKeyValue(file)", a.s->ReadKeyValue(a.aux, SplitList(a), a.out)),
      TEXTDIFF_TOOL("ReadKeyValue(key)", a.s->ReadKeyValue(a.word, a.out)),
      TEXTDIFF_TOOL("ReadKeyValueW(file)", a.s->ReadKeyValueW(a.aux, SplitListW(a), a.out)),
      TEXTDIFF_TOOL("ReadKeyValueW(key)", a.s->ReadKeyValueW(a.wword, a.out)),
      TEXTDIFF_TOOL("Getc_GB", GetcInto(a, false)),
      TEXTDIFF_TOOL("Getc_Utf8", GetcInto(a, true)),
      // The editing tools come last: they change the stream the others read.
      TEXTDIFF_TOOL("Trim", a.s->Trim()),
      TEXTDIFF_TOOL("TrimW", a.s->TrimW()),
      TEXTDIFF_TOOL("StrLwr", a.s->StrLwr()),
      TEXTDIFF_TOOL("StrUpr", a.s->StrUpr()),
      TEXTDIFF_TOOL("StrLwrW", a.s->StrLwrW()),
  };
  return tools;
}

#undef TEXTDIFF_TOOL

// The outputs: plenty of room, a small borrowed buffer that fills up midway, a read-only
// one (every refused Write is logged), one behind a forwarding stream, and a paged one that
// runs out of pages.
struct OutKind {
  const char *name;
  std::unique_ptr<CFileBase> (*make)();
};

inline const std::vector<OutKind> &Outputs() {
  static const std::vector<OutKind> outs = {
      {"room", [] { return MakeOwnedMem("", 1 << 14); }},
      {"small", []() -> std::unique_ptr<CFileBase> {
         std::unique_ptr<CMem> m(new CMem());
         m->SetRawBuf(Keep(std::string(6, '\0')), 6, false);
         m->SetSize(0);
         return m;
       }},
      {"read-only", [] { return MakeConstMem("ro"); }},
      {"forward", []() -> std::unique_ptr<CFileBase> {
         return std::make_unique<ForwardingStream>(MakeOwnedMem("", 1 << 14));
       }},
      {"paged", []() -> std::unique_ptr<CFileBase> {
         std::unique_ptr<CMemFile> m(new CMemFile());
         m->Init(32, 3);
         return m;
       }},
  };
  return outs;
}

inline std::string Printable(const std::string &bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// The split sets a subject is given (borrowed, so in static storage).
inline const char *SplitSet(uint32_t i) {
  static const char *const sets[] = {CFileBase::kDefaultSplitChars, ",", " \n=", ""};
  return sets[i % 4];
}
inline const wchar_t *SplitSetW(uint32_t i) {
  static const wchar_t *const sets[] = {CFileBase::kDefaultSplitCharsW, L",", L" \n=", L""};
  return sets[i % 4];
}

// One case: a subject's bytes, a pattern's bytes, the string arguments, a start offset
// and the seed of everything else.
struct Case {
  std::string text, pattern, word, word2;
  bool has_word2;
  uint32_t seed;
};

// Runs every tool, one after another, on a stream of the kind and on a forwarding stream
// over a twin of it: two calls of each from a start offset taken from the seed, each into
// a fresh output. traces[side][tool] holds what each call could be seen to do; the last
// also holds the stream's bytes at the end.
inline void RunBoth(const Case &c, const Kind &kind, std::vector<std::string> traces[2]) {
  std::wstring wide_word, wide_word2;
  for (unsigned char ch : c.word) wide_word.push_back(ch);
  for (unsigned char ch : c.word2) wide_word2.push_back(ch);
  for (int side = 0; side < 2; side++) {
    std::unique_ptr<CFileBase> s = kind.make(c.text, c.seed);
    std::unique_ptr<CFileBase> aux = kind.make(c.pattern, c.seed + 1);
    if (side == 1) {
      s = std::make_unique<ForwardingStream>(std::move(s));
      aux = std::make_unique<ForwardingStream>(std::move(aux));
    }
    uint32_t seed = c.seed;
    traces[side].clear();
    for (const Tool &tool : Tools()) {
      const uint32_t bits = NextRandom(&seed);
      const OutKind &out_kind = Outputs()[NextRandom(&seed) % Outputs().size()];
      const uint32_t split = NextRandom(&seed);
      std::unique_ptr<CFileBase> out = out_kind.make();
      s->SetSplitChars(SplitSet(split));
      s->SetSplitCharsW(SplitSetW(split >> 2));
      s->Seek(static_cast<int64_t>(NextRandom(&seed) % (s->GetSize() + 1)));
      std::string trace = std::string(out_kind.name) + " output\n";
      for (int call = 0; call < 2; call++) {
        std::string extra;
        Args a = {s.get(), aux.get(), out.get(), c.word.c_str(), wide_word.c_str(),
                  c.has_word2 ? c.word2.c_str() : nullptr,
                  c.has_word2 ? wide_word2.c_str() : nullptr, bits, &extra};
        int64_t r;
        std::string log;
        {
          LogCapture capture;
          r = tool.run(a);
          log = capture.str();
        }
        trace += "r=" + std::to_string(r) + " off=" + std::to_string(s->GetOffset()) +
                 " aux=" + std::to_string(aux->GetOffset()) +
                 " out_off=" + std::to_string(out->GetOffset()) + " out=" +
                 Printable(StreamBytes(out.get())) + " extra=" + Printable(extra) +
                 " log=" + Printable(log) + "\n";
      }
      traces[side].push_back(trace);
    }
    traces[side].back() += "stream=" + Printable(StreamBytes(s.get())) + "\n";
  }
}

}  // namespace textdiff

#endif
