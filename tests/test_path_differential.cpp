// Differential tests of the path tools (ToAbsPath, CMemStk::LoadPath, GetFileName) and of
// the string stack's comparisons. Each runs on the library's own streams and on streams the
// library cannot see into (a forwarding stream, a CMem subclass), which it reads one unit at
// a time through their operations, over a table of awkward inputs and seeded random ones.
// Return values, outputs, offsets and captured log lines must all agree.
#include <stdint.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/dirmgr.h"
#include "common/mem_internal.h"
#include "common/memstk.h"
#include "stream_factories.h"
#include "testutil.h"
#include "text_corpus.h"

namespace {

// A CMem the library cannot see into: being a subclass, it is read through its operations.
class UserMem : public CMem {
 public:
  explicit UserMem(const std::string &bytes, int room = kStreamGrowRoom) {
    Malloc(static_cast<int>(bytes.size()) + room);
    Write(bytes.data(), static_cast<int>(bytes.size()));
    Seek(0);
  }
};

std::string Repeat(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

// Paths that meet every rule of the component reader and the 4096-byte buffers.
std::vector<std::string> AwkwardPaths() {
  return {"",
          "/",
          "//",
          "a//b",
          "a/./b/../c",
          "..",
          "../..",
          "./",
          ".",
          "...",
          "a\\b/c\\",
          "\\\\x\\\\",
          "C:\\a\\..\\b",
          "C:",
          "x:",
          "a:b/c",
          " lead/ trail ",
          "\t x\r\n/y",
          "a\nb",
          std::string("a\0b/c", 5),
          std::string("\0/\0", 3),
          "\x80\xff/\xc3\xa9",
          "a/b/",
          ".a/..b/a.",
          "../x",
          "a/../../b",
          std::string(FILEBASE_LINE_BUF_SIZE - 1, 'p'),
          std::string(FILEBASE_LINE_BUF_SIZE, 'q'),
          std::string(FILEBASE_LINE_BUF_SIZE + 1, 'r') + "/s",
          std::string(5000, 't'),
          Repeat("a/", 2100),
          Repeat("../", 1500) + "z",
          Repeat("d/", 1000) + Repeat("../", 400)};
}

// Seeded texts over an alphabet heavy in separators, dots, empty characters, NUL, a colon
// and high bytes; one in fifty is long enough to reach the buffers' ends.
std::vector<std::string> RandomPaths(int count, uint32_t seed) {
  static const char kAlphabet[] = {'a', 'b',  'C',  '.',  '.',  '.',    '/',    '/',   '\\',
                                   ':', ' ',  '\t', '\r', '\n', '\0', '\x80', '\xff', 'a'};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 1);
  std::uniform_int_distribution<int> short_len(0, 40), long_len(4000, 4200), kind(0, 49);
  std::vector<std::string> out;
  for (int i = 0; i < count; i++) {
    int len = kind(rng) == 0 ? long_len(rng) : short_len(rng);
    std::string s;
    for (int k = 0; k < len; k++) s += kAlphabet[pick(rng)];
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> AllPaths(int random_count) {
  std::vector<std::string> all = AwkwardPaths();
  for (const std::string &p : RandomPaths(random_count, 20261224)) all.push_back(p);
  return all;
}

// An output or path stream made holding given bytes; storage that must outlive the stream
// is kept with it.
struct Made {
  std::unique_ptr<std::string> storage;
  std::unique_ptr<CFileBase> stream;
};

struct Kind {
  const char *name;
  std::function<Made(const std::string &)> make;
};

Made Plain(std::unique_ptr<CFileBase> s) { return {nullptr, std::move(s)}; }

// The streams a tool writes into: the library's writable ones, one that fills up a few
// bytes after what it holds, a read-only text, and three the library cannot see into (one
// of them taking a few bytes per write).
const std::vector<Kind> &OutputKinds() {
  static const std::vector<Kind> kinds = {
      {"CMem", [](const std::string &b) { return Plain(MemWith(b)); }},
      {"CMemFile", [](const std::string &b) { return Plain(MakeMemFileStream(b)); }},
      {"forwarding", [](const std::string &b) { return Plain(MakeForwardingStream(b)); }},
      {"user CMem", [](const std::string &b) { return Plain(std::make_unique<UserMem>(b)); }},
      {"short writes",
       [](const std::string &b) { return Plain(std::make_unique<ShortWriteStream>(MemWith(b))); }},
      {"filling CMem",
       [](const std::string &b) {
         Made m{std::make_unique<std::string>(b + "xyz"), std::make_unique<CMem>()};
         CMem *mem = static_cast<CMem *>(m.stream.get());
         mem->SetRawBuf(&(*m.storage)[0], static_cast<int>(m.storage->size()), false);
         mem->SetSize(static_cast<int64_t>(b.size()));
         return m;
       }},
      {"read-only CMem",
       [](const std::string &b) {
         Made m{std::make_unique<std::string>(b), std::make_unique<CMem>()};
         static_cast<CMem *>(m.stream.get())
             ->SetRawBuf(&(*m.storage)[0], static_cast<int>(b.size()), true);
         return m;
       }},
  };
  return kinds;
}

// What a call left behind: its result, the bytes and offset of the stream it worked on,
// and everything the log printed.
struct Outcome {
  int64_t result;
  std::string bytes;
  int64_t offset;
  std::string log;
  bool operator==(const Outcome &o) const {
    return result == o.result && bytes == o.bytes && offset == o.offset && log == o.log;
  }
};

std::ostream &operator<<(std::ostream &os, const Outcome &o) {
  return os << "result " << o.result << ", " << o.bytes.size() << " bytes, offset " << o.offset
            << ", log \"" << o.log << "\"";
}

// Runs call on a fresh stream of the kind holding bytes (its offset placed at 2 first).
Outcome RunOn(const Kind &kind, const std::string &bytes,
            const std::function<int64_t(CFileBase *)> &call) {
  Made m = kind.make(bytes);
  m.stream->Seek(2);
  LogCapture log;
  int64_t result = call(m.stream.get());
  std::string text = log.str();
  return {result, StreamBytes(m.stream.get()), m.stream->GetOffset(), text};
}

// ---- ToAbsPath ---------------------------------------------------------------------------

// The joined text read component by component through CMemStk::LoadPath on a stream the
// library cannot see into, then written back with one Putc and one Puts each; a path that
// takes no byte of the result keeps its size and offset, one that takes only part of it
// keeps that part and gives 0.
int ReferenceAbsPath(const std::string &dir, CFileBase *path, const Width &w) {
  const bool wide = w.unit != 1;
  CMemScratch joined;
  std::unique_ptr<CMem> d = MemWith(w.encode(dir));
  if (wide) {
    joined.PutsW(d.get());
    joined.PutcW(L'/');
    joined.PutsW(path);
  } else {
    joined.Puts(d.get());
    joined.Putc('/');
    joined.Puts(path);
  }
  ForwardingStream reader(MemWith(StreamBytes(&joined)));
  CMemStk stk;
  stk.Init(256);
  if (!(wide ? stk.LoadPathW(&reader) : stk.LoadPath(&reader))) return 0;
  const int64_t size = path->GetSize(), offset = path->GetOffset();
  path->SetSize(0);
  for (int i = 0; i < stk.GetLen(); i++) {
    CMem *part = stk.GetElem(i);
    // Only the first component can be a drive.
    const bool drive = i == 0 && (wide ? part->CharAtW(1) : part->CharAt(1)) == ':';
    const int64_t whole = part->GetSize(), sep = w.unit;
    int64_t put = drive ? (wide ? path->PutsW(part) : path->Puts(part))
                        : (wide ? path->PutcW(L'/') : path->Putc('/'));
    if (put <= 0 && i == 0) {
      path->SetSize(size);
      path->Seek(offset);
      return 0;
    }
    if (put < (drive ? whole : sep)) return 0;
    if (!drive && (wide ? path->PutsW(part) : path->Puts(part)) < whole) return 0;
  }
  return 1;
}

TEST(PathDifferential, ToAbsPathOnEveryStream) {
  const std::vector<std::string> dirs = {"",   "/",    "/home/u", "rel/dir", "C:", "/x/",
                                         " /sp", "..", std::string(4090, 'D')};
  const std::vector<std::string> paths = AllPaths(2000);
  std::mt19937 rng(5);
  for (const Width &w : Widths()) {
    for (size_t i = 0; i < paths.size(); i++) {
      const std::string &dir = dirs[i % dirs.size()];
      const std::string bytes = w.encode(paths[i]);
      // Every output kind for the awkward paths, one in turn for the random ones.
      for (size_t k = 0; k < OutputKinds().size(); k++) {
        if (i >= AwkwardPaths().size() && k != rng() % OutputKinds().size()) continue;
        const Kind &kind = OutputKinds()[k];
        SCOPED_TRACE(testing::Message() << w.name << " " << kind.name << " path " << i);
        std::unique_ptr<CMem> d = MemWith(w.encode(dir));
        Outcome got = RunOn(kind, bytes, [&](CFileBase *p) {
          return w.unit == 1 ? CDirMgr::ToAbsPath(d.get(), p) : CDirMgr::ToAbsPathW(d.get(), p);
        });
        Outcome want = RunOn(kind, bytes, [&](CFileBase *p) { return ReferenceAbsPath(dir, p, w); });
        ASSERT_EQ(got, want);
      }
    }
  }
}

TEST(PathDifferential, OneArgumentToAbsPathAgainstTheWorkingDirectory) {
  const std::string cwd = Cwd();
  ASSERT_FALSE(cwd.empty());
  const Width &narrow = Widths()[0];
  for (const std::string &path : AllPaths(300)) {
    for (const Kind &kind : OutputKinds()) {
      SCOPED_TRACE(testing::Message() << kind.name << " " << path.substr(0, 40));
      std::unique_ptr<CMem> probe = MemWith(path);
      const std::string dir = CDirMgr::IsAbsPath(probe.get()) ? "" : cwd;
      Outcome got = RunOn(kind, path, [](CFileBase *p) { return CDirMgr::ToAbsPath(p); });
      Outcome want = RunOn(kind, path, [&](CFileBase *p) { return ReferenceAbsPath(dir, p, narrow); });
      ASSERT_EQ(got, want);
    }
  }
}

// ---- CMemStk::LoadPath --------------------------------------------------------------------

// The stack's elements after LoadPath (onto a stack that may hold a base path), the result,
// the stream's offset and the log.
struct Loaded {
  int result;
  std::vector<std::string> parts;
  int64_t offset;
  std::string log;
  bool operator==(const Loaded &o) const {
    return result == o.result && parts == o.parts && offset == o.offset && log == o.log;
  }
};

Loaded LoadOnto(CFileBase *s, bool with_base, const Width &w) {
  CMemStk stk;
  stk.Init(2);
  if (with_base) {
    std::unique_ptr<CMem> base = MemWith(w.encode("/usr/lib"));
    w.unit == 1 ? stk.LoadPath(base.get()) : stk.LoadPathW(base.get());
  }
  s->Seek(1);
  LogCapture log;
  int result = w.unit == 1 ? stk.LoadPath(s) : stk.LoadPathW(s);
  Loaded out{result, {}, s->GetOffset(), log.str()};
  for (int i = 0; i < stk.GetLen(); i++) out.parts.push_back(StreamBytes(stk.GetElem(i)));
  return out;
}

TEST(PathDifferential, LoadPathOnEveryStream) {
  std::vector<StreamFactory> streams =
      StreamFactoriesAnd({"CCombFile", false, MakeCombStream});
  streams.push_back({"CMem", true, MakeMemStream});
  const std::vector<std::string> paths = AllPaths(400);
  for (const Width &w : Widths()) {
    for (size_t i = 0; i < paths.size(); i++) {
      const std::string bytes = w.encode(paths[i]);
      const bool with_base = i % 3 == 0;
      std::unique_ptr<CFileBase> reference = MakeForwardingStream(bytes);
      const Loaded want = LoadOnto(reference.get(), with_base, w);
      for (const StreamFactory &f : streams) {
        SCOPED_TRACE(testing::Message() << w.name << " " << f.name << " path " << i);
        MadeStream s = f.make(bytes);
        Loaded got = LoadOnto(s.get(), with_base, w);
        ASSERT_TRUE(got == want) << got.parts.size() << " parts against " << want.parts.size();
      }
    }
  }
}

// ---- GetFileName ------------------------------------------------------------------------

TEST(PathDifferential, GetFileNameOfALibraryAndAUserPath) {
  const std::vector<std::string> paths = AllPaths(1500);
  for (const Width &w : Widths()) {
    for (size_t i = 0; i < paths.size(); i++) {
      const std::string bytes = w.encode(paths[i]);
      for (uint32_t parts = 0; parts < 16; parts++) {
        if (i >= AwkwardPaths().size() && parts % 4 != i % 4) continue;
        const Kind &kind = OutputKinds()[(i + parts) % OutputKinds().size()];
        SCOPED_TRACE(testing::Message() << w.name << " " << kind.name << " path " << i
                                        << " parts " << parts);
        std::unique_ptr<CMem> mine = MemWith(bytes);
        UserMem theirs(bytes);
        mine->Seek(3);
        theirs.Seek(3);
        auto split = [&](CMem *path) {
          return [&, path](CFileBase *out) {
            return w.unit == 1 ? CDirMgr::GetFileName(path, out, parts)
                               : CDirMgr::GetFileNameW(path, out, parts);
          };
        };
        Outcome got = RunOn(kind, "old", split(mine.get()));
        Outcome want = RunOn(kind, "old", split(&theirs));
        ASSERT_EQ(got, want);
        ASSERT_EQ(mine->GetOffset(), theirs.GetOffset());
      }
    }
  }
}

// ---- the string stack's comparisons --------------------------------------------------------

// Short seeded strings over letters of both cases, NUL and high bytes, so that equal,
// case-equal, prefix and signed-looking differences all occur.
std::vector<std::string> RandomStrings(std::mt19937 *rng, int count) {
  static const char kAlphabet[] = {'a', 'A', 'b', 'B', 'z', '\0', '\x80', '\xff', '.'};
  std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 1);
  std::uniform_int_distribution<int> len(0, 5);
  std::vector<std::string> out;
  for (int i = 0; i < count; i++) {
    std::string s;
    for (int k = len(*rng); k > 0; k--) s += kAlphabet[pick(*rng)];
    out.push_back(s);
  }
  return out;
}

// A stack of library CMem elements, or of elements the library cannot see into.
void Fill(CMemStk *stk, const std::vector<std::string> &texts, bool user, int mode) {
  stk->Init(4);
  stk->SetCompMode(mode);
  for (const std::string &t : texts) {
    if (user) {
      stk->PushPtr(new UserMem(t, 4));
    } else {
      std::unique_ptr<CMem> m = MemWith(t, 4);
      stk->Push(m.get());
    }
    stk->GetTopPtr()->Seek(0);
  }
}

// The elements' bytes and offsets (a comparison moves both sides' offsets).
std::vector<std::string> State(CMemStk *stk) {
  std::vector<std::string> out;
  for (int i = 0; i < stk->GetLen(); i++) {
    CMem *e = stk->GetElem(i);
    // An element copied from an empty text has no block to read.
    const std::string bytes = e->GetRawBuf() ? StreamBytes(e) : "";
    out.push_back(bytes + "@" + std::to_string(e->GetOffset()));
  }
  return out;
}

// Every comparing operation in turn, its results and the stack's state after each, and
// the log.
std::vector<std::string> Exercise(const std::vector<std::string> &texts,
                                  const std::vector<std::string> &keys, bool user, int mode,
                                  int order) {
  std::vector<std::string> trace;
  auto note = [&](const std::string &what, int64_t v, CMemStk *stk) {
    trace.push_back(what + "=" + std::to_string(v));
    for (const std::string &s : State(stk)) trace.push_back(s);
  };
  LogCapture log;
  CMemStk stk, other;
  Fill(&stk, texts, user, mode);
  Fill(&other, texts, !user, mode);
  note("sort", stk.Sort(order), &stk);
  for (const std::string &k : keys) {
    std::unique_ptr<CMem> key_mem = MemWith(k, 4);
    UserMem key_user(k, 4);
    CMem *key = user ? static_cast<CMem *>(&key_user) : key_mem.get();
    int found = -1;
    note("bsearchpos", stk.BSearchPos(key, order, &found), &stk);
    note("found", found, &stk);
    note("search", stk.SearchPos(key), &stk);
    note("insordered", stk.InsOrdered(key, order, static_cast<int>(k.size() % 2)), &stk);
    note("compnode", stk.CompNode(key, stk.GetElem(0) ? stk.GetElem(0) : key), &stk);
  }
  note("equal", stk.Equal(&other), &stk);
  other.Sort(order);
  note("equal sorted", stk.Equal(&other), &stk);
  trace.push_back(log.str());
  return trace;
}

TEST(PathDifferential, StringStackComparisonsOnLibraryAndUserElements) {
  std::mt19937 rng(99);
  for (int round = 0; round < 300; round++) {
    const int mode = round % 3 + 1;  // case, no case, and a mode that compares nothing
    const int order = round % 2;
    const std::vector<std::string> texts = RandomStrings(&rng, round % 40);
    std::vector<std::string> keys = RandomStrings(&rng, 6);
    if (!texts.empty()) keys.push_back(texts[round % texts.size()]);
    SCOPED_TRACE(testing::Message() << "round " << round << " mode " << mode);
    const std::vector<std::string> mine = Exercise(texts, keys, false, mode, order);
    const std::vector<std::string> theirs = Exercise(texts, keys, true, mode, order);
    ASSERT_EQ(mine.size(), theirs.size());
    for (size_t i = 0; i < mine.size(); i++) ASSERT_EQ(mine[i], theirs[i]) << "entry " << i;
  }
}

}  // namespace
