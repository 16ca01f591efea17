// CDirMgr's path texts: file-name parts, absolute paths (long, read-only and null
// arguments), separators and the working directory, narrow and wide.
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/dirmgr.h"
#include "stream_factories.h"
#include "testutil.h"

namespace {

std::string Bytes(CFileBase *s) { return StreamBytes(s); }

// Each char becomes one wchar_t with no decoding, which is exact for the ASCII texts of these
// tables but would not turn multi-byte text into its characters.
std::wstring Widen(const std::string &s) { return std::wstring(s.begin(), s.end()); }

// The wide text held in a stream, one unit per 4 bytes.
std::wstring WideBytes(CFileBase *s) {
  std::string b = StreamBytes(s);
  // The division drops a partial unit at the end: 10 bytes give 2 units of 4 bytes. The copy below
  // is bounded by the units allocated, so an odd tail cannot overrun them.
  std::wstring w(b.size() / sizeof(wchar_t), L'\0');
  b.copy(reinterpret_cast<char *>(&w[0]), w.size() * sizeof(wchar_t));
  return w;
}

// An owned, writable CMem holding text, with room to spare.
std::unique_ptr<CMem> Text(const std::string &text) {
  std::unique_ptr<CMem> m(new CMem());
  // ToAbsPath writes its result back into the stream it was given, so a relative path grows by the
  // whole directory in front of it. Without the spare room the result would be cut and the call
  // would return 0.
  m->Malloc(static_cast<int>(text.size()) + FILEBASE_LINE_BUF_SIZE);
  m->Write(text.data(), static_cast<int>(text.size()));
  return m;
}

std::unique_ptr<CMem> WideText(const std::wstring &text) {
  std::unique_ptr<CMem> m(new CMem());
  int bytes = static_cast<int>(text.size() * sizeof(wchar_t));
  // Malloc and Write count bytes, so the spare room is scaled by the unit size to leave as many
  // wide units as Text leaves chars.
  m->Malloc(bytes + FILEBASE_LINE_BUF_SIZE * static_cast<int>(sizeof(wchar_t)));
  m->Write(text.data(), bytes);
  return m;
}

// The selector is a sum of bits: 1 name, 2 extension, 4 directory. So 3 is "file.txt", 5 is
// "/home/user/file" and 6 joins directory and extension to "/home/user.txt". The name ends at the
// last dot after the last separator, which is why "a.b/z" has no extension. A lone separator at
// the start is not kept: "/abc" has an empty directory, and parts 5 give "abc".
TEST(DirMgrFileName, PartsTable) {
  struct Case {
    const char *path;
    const char *dir, *name, *ext, *name_ext, *dir_name, *dir_ext;
  } cases[] = {
      {"/home/user/file.txt", "/home/user", "file", "txt", "file.txt", "/home/user/file",
       "/home/user.txt"},
      {"a.tar.gz", "", "a.tar", "gz", "a.tar.gz", "a.tar", "gz"},
      {"a.b/z", "a.b", "z", "", "z", "a.b/z", "a.b"},
      {"dir/", "dir", "", "", "", "dir/", "dir"},
      {"/abc", "", "abc", "", "abc", "abc", ""},
      {".bashrc", "", "", "bashrc", "bashrc", "", "bashrc"},
      {"file.", "", "file", "", "file.", "file", ""},
      {"C:\\dir\\x.doc", "C:\\dir", "x", "doc", "x.doc", "C:\\dir\\x", "C:\\dir.doc"},
  };
  for (const StreamFactory &f : StreamFactories()) {
    // The parts are written into the stream under test, so factories that make read-only streams
    // have no place here.
    if (!f.writable) continue;
    for (const Case &c : cases) {
      const struct {
        uint32_t parts;
        const char *want;
      } columns[] = {{4, c.dir},      {1, c.name},     {2, c.ext},
                     {3, c.name_ext}, {5, c.dir_name}, {6, c.dir_ext}};
      for (const auto &col : columns) {
        SCOPED_TRACE(testing::Message() << f.name << " " << c.path << " parts " << col.parts);
        // The old text shows that the output is replaced: where a part is empty, as the extension
        // of "dir/", nothing of "stale" may remain.
        MadeStream out = f.make("stale");
        EXPECT_EQ(CDirMgr::GetFileName(c.path, out.get(), col.parts), 1);
        EXPECT_EQ(Bytes(out.get()), col.want);

        std::unique_ptr<CMem> wide = WideText(Widen(c.path));
        MadeStream wout = f.make("stale");
        EXPECT_EQ(CDirMgr::GetFileNameW(wide.get(), wout.get(), col.parts), 1);
        EXPECT_EQ(WideBytes(wout.get()), Widen(col.want));
      }
    }
  }
}

// A selector of exactly 7 returns the path as it stands, "/abc" included. Other values are taken
// apart and joined again: 15 has the same low bits as 7 but loses the leading separator and gives
// "abc". Selector 0 succeeds with an empty text. A path of 4096 units is the longest taken; at
// 4097 the result is 0 and the output is emptied, the same as for an empty path.
TEST(DirMgrFileName, SelectorsAndLengthLimits) {
  struct Case {
    std::string path;
    uint32_t parts;
    int result;
    std::string want;
  } cases[] = {
      {"/abc", 7, 1, "/abc"},
      {"/abc", 15, 1, "abc"},
      {"/abc", 0, 1, ""},
      {"/a/b.c", 0x107, 1, "/a/b.c"},  // high bits ignored once 7 is not exact
      {"", 7, 0, ""},
      {std::string(4096, 'n'), 1, 1, std::string(4096, 'n')},
      {std::string(4097, 'n'), 1, 0, ""},
      {std::string(4097, 'n'), 7, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.path.substr(0, 20) << " " << c.path.size() << " "
                                    << c.parts);
    std::unique_ptr<CMem> out = Text("stale");
    LogCapture log;
    std::unique_ptr<CMem> path = Text(c.path);
    EXPECT_EQ(CDirMgr::GetFileName(path.get(), out.get(), c.parts), c.result);
    EXPECT_EQ(Bytes(out.get()), c.want);
    // Refusing a long or empty path is silent, unlike a null argument, which logs an assertion.
    EXPECT_EQ(log.str(), "");

    std::unique_ptr<CMem> wide = WideText(Widen(c.path));
    std::unique_ptr<CMem> wout = WideText(L"stale");
    EXPECT_EQ(CDirMgr::GetFileNameW(wide.get(), wout.get(), c.parts), c.result);
    EXPECT_EQ(WideBytes(wout.get()), Widen(c.want));
  }
}

// Components go through a stack: "." adds nothing, ".." takes one off, and repeated or trailing
// separators vanish. Taking off more than there is stops at the root, which is written as an empty
// text, so "../../../.." from "/home/u" gives "". A path that starts with a separator is still
// placed under a given directory, and the leading blank of " lead/x" is dropped.
TEST(DirMgrAbsPath, TwoArgumentForms) {
  struct Case {
    const char *dir, *path, *want;
  } cases[] = {
      {"/home/u", "../x/./y", "/home/x/y"},
      {"/home/u", "a//b/", "/home/u/a/b"},
      {"/home/u", "../../../..", ""},
      {"/home/u/", "\\v\\w", "/home/u/v/w"},
      {"", "C:\\a\\..\\b", "C:/b"},
      {"/r", " lead/x", "/r/lead/x"},
      // Only the first component can be a drive: a later one with a colon second (a
      // legal name here) keeps its separator.
      {"/home/u", "a:b/c", "/home/u/a:b/c"},
      {"", "/x/::/y", "/x/::/y"},
      {"C:", "D:\\e", "C:/D:/e"},
  };
  for (const StreamFactory &f : StreamFactories()) {
    if (!f.writable) continue;
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << f.name << " " << c.dir << " + " << c.path);
      // The path stream is both input and output, so each case needs a fresh one.
      MadeStream path = f.make(c.path);
      EXPECT_EQ(CDirMgr::ToAbsPath(c.dir, path.get()), 1);
      EXPECT_EQ(Bytes(path.get()), c.want);

      std::unique_ptr<CMem> wdir = WideText(Widen(c.dir));
      std::unique_ptr<CMem> wpath = WideText(Widen(c.path));
      EXPECT_EQ(CDirMgr::ToAbsPathW(wdir.get(), wpath.get()), 1);
      EXPECT_EQ(WideBytes(wpath.get()), Widen(c.want));
    }
  }
}

TEST(DirMgrAbsPath, OneArgumentForms) {
  // Relative paths are completed with the directory the program happens to run in, so the expected
  // texts are built from it instead of being fixed. "./z/.." must come out as that directory,
  // without a trailing separator.
  const std::string cwd = Cwd();
  ASSERT_FALSE(cwd.empty());
  struct Case {
    const char *path;
    std::string want;
  } cases[] = {
      {"/", ""}, {"/..", ""}, {"C:\\a\\..\\b", "C:/b"}, {"/a/../b", "/b"},
      {"x/y", cwd + "/x/y"}, {"./z/..", cwd},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<CMem> path = Text(c.path);
    EXPECT_EQ(CDirMgr::ToAbsPath(path.get()), 1);
    EXPECT_EQ(Bytes(path.get()), c.want);
  }

  std::unique_ptr<CMem> wabs = WideText(L"/a/../b");
  EXPECT_EQ(CDirMgr::ToAbsPathW(wabs.get()), 1);
  EXPECT_EQ(WideBytes(wabs.get()), L"/a/../b");  // absolute wide paths are left alone
  // The capture starts after the absolute case, so the assertion found below can come only from
  // the relative path.
  LogCapture log;
  std::unique_ptr<CMem> wrel = WideText(L"x/y");
  EXPECT_EQ(CDirMgr::ToAbsPathW(wrel.get()), 1);
  EXPECT_TRUE(log.HasAssertion("0"));  // no wide working directory here: from the root
  EXPECT_EQ(WideBytes(wrel.get()), L"/x/y");
}

TEST(DirMgrAbsPath, LongPathsAreCutNotOverrun) {
  // The block has room for far more than this, so the cut comes from the line buffer: one
  // separator and 4095 letters make 4096 bytes, and "/tail" is lost. The result is still 1, so the
  // return value does not tell a caller of this cut.
  std::unique_ptr<CMem> path = Text(std::string(5000, 'a') + "/tail");
  EXPECT_EQ(CDirMgr::ToAbsPath("", path.get()), 1);
  EXPECT_EQ(Bytes(path.get()), "/" + std::string(FILEBASE_LINE_BUF_SIZE - 1, 'a'));

  // The wide limit is the same number of bytes, not of units: 4096 / 4 leaves 1024 units, a
  // separator and 1023 letters.
  std::unique_ptr<CMem> wide = WideText(std::wstring(3000, L'w'));
  std::unique_ptr<CMem> wdir = WideText(L"");
  EXPECT_EQ(CDirMgr::ToAbsPathW(wdir.get(), wide.get()), 1);
  EXPECT_EQ(WideBytes(wide.get()),
            L"/" + std::wstring(FILEBASE_LINE_BUF_SIZE / sizeof(wchar_t) - 1, L'w'));

  // Many short components: the component stack grows past its first 256 slots.
  std::string many, want;
  // 600 components of 3 bytes make 1800 bytes, well under the line buffer, so the number of
  // components is tested here and not the length.
  for (int i = 0; i < 600; i++) {
    many += "/c" + std::to_string(i % 10);
    want += "/c" + std::to_string(i % 10);
  }
  std::unique_ptr<CMem> deep = Text(many);
  EXPECT_EQ(CDirMgr::ToAbsPath(deep.get()), 1);
  EXPECT_EQ(Bytes(deep.get()), want);
}

// A path whose block cannot hold the result keeps what fit and reports the cut.
TEST(DirMgrAbsPath, APathTooSmallForTheResultIsNoSuccess) {
  // Only 3 bytes are handed over as the block; the array is longer by CMEM_EXTRA_BYTES. The full
  // result would be "/alpha/beta/ab", of which "/al" fits.
  char narrow[3 + CMEM_EXTRA_BYTES];
  CMem small;
  small.SetRawBuf(narrow, 3, false);
  small.SetStr("ab");
  EXPECT_EQ(CDirMgr::ToAbsPath("/alpha/beta", &small), 0);
  EXPECT_EQ(Bytes(&small), "/al");

  // The bytes are used as wide units, hence the alignment. 12 bytes hold 3 units, which is just
  // "C:/" of the directory "C:/alpha".
  alignas(wchar_t) char wide[3 * sizeof(wchar_t)];
  CMem wsmall;
  wsmall.SetRawBuf(wide, sizeof wide, false);
  // A raw buffer counts as filled to its full size when set. Without this the uninitialised bytes
  // would be read as the path.
  wsmall.SetSize(0);
  std::unique_ptr<CMem> wdir = WideText(L"C:/alpha");
  EXPECT_EQ(CDirMgr::ToAbsPathW(wdir.get(), &wsmall), 0);
  EXPECT_EQ(WideBytes(&wsmall), L"C:/");
}

// The casts choose between overloads, since a bare nullptr fits both the text and the stream form.
// The text of each row is the expression the assertion must name, so a check moved to another
// argument shows up.
TEST(DirMgrAbsPath, NullArguments) {
  CMem dir("/d");
  std::unique_ptr<CMem> out = Text("");
  struct Case {
    const char *text;
    std::function<int()> call;
  } cases[] = {
      {"file", [&] { return CDirMgr::ToAbsPath(&dir, nullptr); }},
      {"file", [] { return CDirMgr::ToAbsPath("/d", nullptr); }},
      {"file", [] { return CDirMgr::ToAbsPath(static_cast<CFileBase *>(nullptr)); }},
      {"file", [&] { return CDirMgr::ToAbsPathW(&dir, nullptr); }},
      {"file", [] { return CDirMgr::ToAbsPathW(static_cast<CFileBase *>(nullptr)); }},
      {"dir", [] { return CDirMgr::IsAbsPath(static_cast<const char *>(nullptr)); }},
      {"dir", [] { return CDirMgr::IsAbsPath(static_cast<CFileBase *>(nullptr)); }},
      {"str", [] { return CDirMgr::StdPathSplitor(nullptr); }},
      {"dir", [] { return CDirMgr::GetCurDir(nullptr); }},
      {"dir", [] { return CDirMgr::GetCurDirW(nullptr); }},
      {"path", [&] { return CDirMgr::GetFileName(static_cast<CMem *>(nullptr), out.get(), 7); }},
      {"path",
       [&] { return CDirMgr::GetFileName(static_cast<const char *>(nullptr), out.get(), 7); }},
      {"path", [&] { return CDirMgr::GetFileNameW(nullptr, out.get(), 7); }},
      {"out", [&] { return CDirMgr::GetFileName(&dir, nullptr, 7); }},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    SCOPED_TRACE(testing::Message() << "case " << i << " " << cases[i].text);
    // A capture for each case keeps an assertion logged by one call from satisfying the check of
    // the next.
    LogCapture log;
    EXPECT_EQ(cases[i].call(), 0);
    EXPECT_TRUE(log.HasAssertion(cases[i].text)) << log.str();
  }
}

// Soft assertions in the captured log.
int Assertions(const LogCapture &log) {
  int n = 0;
  // Searching on from the last hit counts repeated messages, which HasAssertion cannot tell from a
  // single one.
  for (size_t at = log.str().find("assertion fail"); at != std::string::npos;
       at = log.str().find("assertion fail", at + 1))
    n++;
  return n;
}

TEST(DirMgrAbsPath, ReadOnlyPathIsRefusedAndKept) {
  // wpath below is a read-only view of this text, so the text must outlive it.
  const std::wstring wide_text = L"x/../y";
  struct Case {
    const char *name;
    std::function<int(CMem *)> call;
    bool wide;
  } cases[] = {
      {"two arguments", [](CMem *p) { return CDirMgr::ToAbsPath("/home/u", p); }, false},
      {"drive first", [](CMem *p) { return CDirMgr::ToAbsPath("C:", p); }, false},
      {"one argument", [](CMem *p) { return CDirMgr::ToAbsPath(p); }, false},
      {"wide", [](CMem *p) {
         std::unique_ptr<CMem> dir = WideText(L"/home/u");
         return CDirMgr::ToAbsPathW(dir.get(), p);
       }, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CMem path("x/../y");
    CMem wpath(wide_text.c_str());
    CMem *p = c.wide ? &wpath : &path;
    const std::string before = Bytes(p);
    // An offset other than 0 shows a call that rewinds or reads the path before refusing it. It is
    // compared before Bytes reads the stream again.
    p->Seek(2);
    LogCapture log;
    EXPECT_EQ(c.call(p), 0);
    // Exactly one assertion means the path is refused as a whole, not once for each piece that
    // would have been written.
    EXPECT_EQ(Assertions(log), 1) << log.str();
    EXPECT_TRUE(log.HasAssertion("!this->mIsConst"));
    EXPECT_EQ(p->GetOffset(), 2);
    EXPECT_EQ(Bytes(p), before);
  }
}

// Absolute means a separator first or a colon as the second character, so a bare "C:" counts while
// "ab:", with its colon third, does not.
TEST(DirMgrAbsPath, IsAbsPath) {
  struct Case {
    const char *path;
    int abs;
  } cases[] = {{"/x", 1}, {"\\x", 1}, {"C:", 1}, {"x/y", 0}, {"", 0}, {"x:", 1}, {"ab:", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CDirMgr::IsAbsPath(c.path), c.abs);
    CMem stream(c.path);
    EXPECT_EQ(CDirMgr::IsAbsPath(&stream), c.abs);
  }
}

TEST(DirMgrSeparators, StdPathSplitorStopsAtTheLength) {
  char buf[] = "a\\b/c\\d";
  CMem path;
  // Size 5 covers "a\b/c". The second backslash is at index 5, just outside, and must stay
  // although the text runs on.
  path.SetRawBuf(buf, 5, false);
  EXPECT_EQ(CDirMgr::StdPathSplitor(&path), 1);
  EXPECT_EQ(std::string(buf), "a/b/c\\d");

  std::string text = "r\\o";
  CMem read_only(text.c_str());
  LogCapture log;
  // The result is 1 even though nothing was changed, so the log is the only sign of the refusal.
  EXPECT_EQ(CDirMgr::StdPathSplitor(&read_only), 1);
  EXPECT_EQ(text, "r\\o");  // a read-only view is never written
  EXPECT_TRUE(log.HasAssertion("!this->mIsConst"));

  EXPECT_EQ(CDirMgr::GetPathSplitor(), '/');
  EXPECT_EQ(CDirMgr::GetPathSplitorW(), L'/');
  EXPECT_TRUE(CDirMgr::IsPathSplitor('/'));
  EXPECT_TRUE(CDirMgr::IsPathSplitor('\\'));
  EXPECT_FALSE(CDirMgr::IsPathSplitor(':'));
}

TEST(DirMgrCurDir, NarrowAndWide) {
  char buf[FILEBASE_LINE_BUF_SIZE];
  CMem dir;
  dir.SetRawBuf(buf, sizeof buf, false);
  dir.SetSize(0);
  EXPECT_EQ(CDirMgr::GetCurDir(&dir), 1);
  EXPECT_EQ(Bytes(&dir), Cwd());

  // The working directory's path must not fit in 4 bytes, so the tests cannot run from a place as
  // short as "/". The size of 2 must survive the failed call.
  char tiny_buf[4] = {'k', 'e', 'p', 't'};
  CMem tiny;
  tiny.SetRawBuf(tiny_buf, sizeof tiny_buf, false);
  tiny.SetSize(2);
  LogCapture log;
  EXPECT_EQ(CDirMgr::GetCurDir(&tiny), 0);
  EXPECT_TRUE(log.HasAssertion("p")) << log.str();
  EXPECT_EQ(tiny.GetSize(), 2);

  // Clearing here matters, or messages from the small buffer could be taken for those of the next
  // calls.
  log.clear();
  CMem read_only("/const");
  EXPECT_EQ(CDirMgr::GetCurDir(&read_only), 0);
  EXPECT_EQ(CDirMgr::GetCurDir(nullptr), 0);
  EXPECT_TRUE(log.HasAssertion("dir"));

  log.clear();
  dir.SetSize(0);
  dir.Puts("keep");
  // The wide form reports success while leaving the buffer as it was; the assertion alone tells
  // that no directory was written.
  EXPECT_EQ(CDirMgr::GetCurDirW(&dir), 1);
  EXPECT_TRUE(log.HasAssertion("0"));
  EXPECT_EQ(Bytes(&dir), "keep");
}

}  // namespace
