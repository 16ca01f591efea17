// Key-value lookup and comma lists, narrow and widened, on every kind of stream, and a real
// settings file with CRLF line ends.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/filebase.h"
#include "common/mem.h"
#include "common/memfile.h"
#include "stream_factories.h"
#include "testutil.h"
#include "text_corpus.h"

namespace {

// Runs the key lookup and the comma-list search over tables of cases and compares the result, the
// output text and the stream offset with the expected ones. The tables hold narrow text; a Width
// encodes it just before the call, and its unit picks the plain or the W function and turns
// offsets into bytes. Lookups repeat on one stream with no Seek between them, so the expectations
// rest on a lookup starting at the beginning of the stream, wherever the last one stopped. Later
// tests turn to the limits: cut lines and items, outputs that fill up, byte-order marks and null
// arguments.
constexpr int64_t kAtEnd = -1;

// One lookup and what it must leave behind. An empty value stands both for a key that was not
// found (result 0) and for a key with nothing after its separator (result 1), so result and value
// are checked together.
struct KeyValueCase {
  std::string text, key;
  const char *split;  // null: the two-argument form and its separators ":,="
  int result;
  std::string value;
  int64_t offset;  // afterwards, in units, or kAtEnd
};

// Keys match whole and without regard to case, blanks around the key and before the value are
// dropped, and blanks after the value stay. The separator string is itself a comma list, so ":,="
// accepts ':' and '=' but not ',': "k,1\nk:2" skips its first line and gives "2". An offset that
// is not kAtEnd is the start of the line after the match: in "a=1\r\nb=2\r\nc=3" the first two
// lines take 5 units each, hence 10.
const KeyValueCase kKeyValueCases[] = {
    {"x=1\n  name =  Alice ", "Name", nullptr, 1, "Alice ", kAtEnd},
    {"name, Alice", "name", nullptr, 0, "", kAtEnd},
    {"\nname=v", "name", nullptr, 1, "v", kAtEnd},
    {"my key: v", "MY KEY", nullptr, 1, "v", kAtEnd},
    {"a=b", "a", ":", 0, "", kAtEnd},
    {"k=1\nk=2", "k", nullptr, 1, "1", 4},
    {"=k=v", "k", nullptr, 1, "v", kAtEnd},
    {"a=1\r\nb=2\r\nc=3", "b", nullptr, 1, "2", 10},
    {"k,1\nk:2", "k", nullptr, 1, "2", kAtEnd},
    {"k = a b  \n", "k", nullptr, 1, "a b  ", kAtEnd},
    {"key", "key", nullptr, 0, "", kAtEnd},
    {"kk=v\nk:w", "k", nullptr, 1, "w", kAtEnd},
    {"k=", "k", nullptr, 1, "", kAtEnd},
    {"k;v", "k", ";", 1, "v", kAtEnd},
    // The separators also form a comma list of the accepted ones: "=;" is one item.
    {"k=v", "k", "=;", 0, "", kAtEnd},
    {"k=v", "k", "=,;", 1, "v", kAtEnd},
    {"k=\t v\t", "k", nullptr, 1, "v\t", kAtEnd},
    {"k-v\nk=w", "k", "-", 1, "v", 4},
    {std::string("\0k=1\nk=2", 8), "k", nullptr, 1, "2", kAtEnd},
    {"", "k", nullptr, 0, "", kAtEnd},
};

TEST(Settings, ReadKeyValueOnEveryStream) {
  for (const Width &w : Widths()) {
    for (const StreamFactory &f : AllStreams()) {
      for (const KeyValueCase &c : kKeyValueCases) {
        SCOPED_TRACE(std::string(w.name) + " " + f.name + " key '" + c.key + "' in '" + c.text +
                     "'");
        MadeStream s = f.make(w.encode(c.text));
        // The size is already in bytes and needs no scaling, while a table offset counts units: 4
        // becomes byte 16 when a unit has 4 bytes.
        const int64_t offset = c.offset == kAtEnd ? s->GetSize() : c.offset * w.unit;
        std::unique_ptr<CFileBase> key = MemWith(w.encode(c.key));
        // For rows without a split string the default is spelled out here, so the three-argument
        // form must give the same answer as the two-argument form further down.
        const std::string split = c.split ? c.split : ":,=";
        const std::wstring wide_split = WideText(split), wide_key = WideText(c.key);
        OutBuf out;
        // Old text in the output shows that a lookup replaces it, and that a failed lookup empties
        // it instead of leaving it there.
        out.mem.Puts("stale");
        EXPECT_EQ(w.unit == 1 ? s->ReadKeyValue(key.get(), split.c_str(), &out.mem)
                              : s->ReadKeyValueW(key.get(), wide_split.c_str(), &out.mem),
                  c.result);
        EXPECT_EQ(out.str(), w.encode(c.value));
        EXPECT_EQ(s->GetOffset(), offset);
        // The two-argument form takes no separators, so rows with their own set end here.
        if (c.split) continue;
        out.mem.Puts("stale");
        // The stream was not rewound after the first lookup, which often left it at its end;
        // finding the key again shows that the search begins at the start.
        EXPECT_EQ(w.unit == 1 ? s->ReadKeyValue(c.key.c_str(), &out.mem)
                              : s->ReadKeyValueW(wide_key.c_str(), &out.mem),
                  c.result);
        EXPECT_EQ(out.str(), w.encode(c.value));
        EXPECT_EQ(s->GetOffset(), offset);
      }
    }
  }
}

// Lines longer than the line buffer are cut, never written past it; later lines are read.
TEST(Settings, OverLongLineIsCut) {
  for (const Width &w : Widths()) {
    for (const StreamFactory &f : AllStreams()) {
      SCOPED_TRACE(std::string(w.name) + " " + f.name);
      MadeStream s =
          f.make(w.encode("k=" + std::string(3 * FILEBASE_LINE_BUF_SIZE, 'x') + "\nz=1"));
      OutBuf out;
      const std::wstring k = L"k", z = L"z";
      EXPECT_EQ(
          w.unit == 1 ? s->ReadKeyValue("k", &out.mem) : s->ReadKeyValueW(k.c_str(), &out.mem), 1);
      // The cut applies to the line as a whole, and "k=" uses two of its units. With a 4096-byte
      // buffer that leaves 4094 narrow characters, or 1022 units of 4 bytes.
      const size_t kept = FILEBASE_LINE_BUF_SIZE / w.unit - 2;
      EXPECT_EQ(out.str(), w.encode(std::string(kept, 'x')));
      // Finding "z" needs the reader to drop the rest of the cut line up to its line feed; a
      // remainder taken as further lines must not hide the real next one.
      EXPECT_EQ(
          w.unit == 1 ? s->ReadKeyValue("z", &out.mem) : s->ReadKeyValueW(z.c_str(), &out.mem), 1);
      EXPECT_EQ(out.str(), w.encode("1"));
    }
  }
}

// An output holds what it takes, and the result still tells that the key was found: a
// CMem stops at its capacity (its CStr() view of a full block gives the last byte to the
// terminator), an Empty one takes nothing with an assertion, a CMemFile grows.
TEST(Settings, OutputThatCannotHoldTheValue) {
  const std::string value = "1234567890abcdef";
  const std::string line = "volume=" + value + "\n";
  CMem text(line.c_str());
  CMem small, empty;
  // The block turns out larger than asked for: the expectations below count on room for 8 bytes
  // after Malloc(4).
  ASSERT_EQ(small.Malloc(4), 1);
  CMemFile paged;
  paged.Init();
  struct Case {
    const char *name;
    CFileBase *out;
    std::string held;
    const char *assertion;  // null: none logged
  } cases[] = {
      {"CMem of Malloc(4)", &small, value.substr(0, 8), nullptr},
      {"Empty CMem", &empty, "", "!this->mIsConst"},
      {"CMemFile", &paged, value, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so an assertion logged for the Empty output cannot satisfy or spoil
    // the check of another one.
    LogCapture log;
    EXPECT_EQ(text.ReadKeyValue("volume", c.out), 1);
    EXPECT_EQ(StreamBytes(c.out), c.held);
    if (c.assertion) {
      EXPECT_TRUE(log.HasAssertion(c.assertion)) << log.str();
    } else {
      EXPECT_EQ(log.str(), "");
    }
  }
  // The block still holds the 8 bytes "12345678" from the first case; seen through CStr() they
  // read "1234567".
  EXPECT_EQ(std::string(small.CStr()), value.substr(0, 7));
}

// A byte-order mark (UTF-8 EF BB BF in narrow text, the unit U+FEFF in wide text) at the
// very start of the stream is not part of the first key; anywhere else it is.
TEST(Settings, ByteOrderMarkAtTheStartIsSkipped) {
  const std::string utf8_bom = "\xEF\xBB\xBF";
  const wchar_t wide_bom = 0xFEFF;
  // The mark is taken as the bytes of a wchar_t in memory, so it has the byte order of the machine
  // running the test.
  const std::string wide_bom_bytes(reinterpret_cast<const char *>(&wide_bom), sizeof wide_bom);
  // The rows put the mark before a matching first line, before a later match, alone in the stream
  // and before a blank. In the last two rows the lookup must fail: one has the mark at the start
  // of the second line, the other has the UTF-8 bytes following a first mark, of which just one is
  // skipped.
  struct Case {
    std::string before, after;  // around the mark
    const char *key;
    int result;
    const char *value;
  } cases[] = {
      {"", "name=Alice\nx=1", "name", 1, "Alice"},
      {"", "x=1\nname=Alice", "name", 1, "Alice"},
      {"", "", "name", 0, ""},
      {"", " name = v", "name", 1, "v"},
      {"x=1\n", "name=Alice", "name", 0, ""},
      {"", "\xEF\xBB\xBFname=v", "name", 0, ""},
  };
  for (const Width &w : Widths()) {
    const std::string bom = w.unit == 1 ? utf8_bom : wide_bom_bytes;
    for (const StreamFactory &f : AllStreams()) {
      for (const Case &c : cases) {
        SCOPED_TRACE(std::string(w.name) + " " + f.name + " '" + c.before + "' BOM '" + c.after +
                     "'");
        // The mark is joined on as it is, because it already has the stream's width; passing it
        // through encode would widen its bytes one by one.
        MadeStream s = f.make(w.encode(c.before) + bom + w.encode(c.after));
        const std::wstring wide_key = WideText(c.key);
        OutBuf out;
        EXPECT_EQ(w.unit == 1 ? s->ReadKeyValue(c.key, &out.mem)
                              : s->ReadKeyValueW(wide_key.c_str(), &out.mem),
                  c.result);
        EXPECT_EQ(out.str(), w.encode(c.value));
      }
    }
  }
}

TEST(Settings, CrlfSettingsFileLoadedFromDisk) {
  TempDir dir;
  const std::string path = dir / "device.conf";
  // Binary mode keeps each "\r\n" as written on platforms that translate line ends. The stream is
  // a temporary, destroyed at the end of this statement, so the file is flushed and closed before
  // LoadFile opens it.
  std::ofstream(path, std::ios::binary) << "# device settings\r\n"
                                           "host = example.org\r\n"
                                           "Port: 8080\r\n"
                                           "\r\n"
                                           "name=  my device \r\n"
                                           "list, a\r\n"
                                           "empty=\r\n";
  // The value of "name" loses its carriage return but keeps the blank before it. "list" is in the
  // file, yet its comma is not an accepted separator, so it gives 0 like a key that is absent.
  struct Case {
    const char *key;
    int result;
    const char *value;
  } cases[] = {{"host", 1, "example.org"}, {"PORT", 1, "8080"}, {"name", 1, "my device "},
               {"empty", 1, ""},           {"list", 0, ""},     {"missing", 0, ""}};
  CMem mem;
  CMemFile paged;
  paged.Init();
  CFileBase *streams[] = {&mem, &paged};
  for (CFileBase *s : streams) {
    ASSERT_EQ(s->LoadFile(path.c_str()), 1);
    for (const Case &c : cases) {
      SCOPED_TRACE(c.key);
      OutBuf out;
      // All keys are looked up in one loaded stream, in an order that partly differs from the
      // file's.
      EXPECT_EQ(s->ReadKeyValue(c.key, &out.mem), c.result);
      EXPECT_EQ(out.str(), c.value);
    }
  }
}

// The last two fields are both int and stand side by side in each row: first the flag passed to
// the call, then the result.
struct ListCase {
  std::string str, list;
  int case_sensitive, expected;
};

// Items are compared whole, blanks included: "b" is not in "a, b" but " b" is. An empty string is
// found nowhere, not even in an empty list, while empty items such as those in "a,,b" or ",b," do
// not stop the search for "b".
const ListCase kListCases[] = {
    {"b", "a,b,c", 1, 1}, {"B", "a,b,c", 0, 1}, {"B", "a,b,c", 1, 0},   {"b", "a, b", 1, 0},
    {" b", "a, b", 1, 1}, {",", "a,,b", 0, 0},  {"b", "a,,b", 1, 1},    {"", "a,b", 0, 0},
    {"", "", 0, 0},       {"a", "", 0, 0},      {"a b", "x,a b", 1, 1}, {"c", "a,b", 1, 0},
    {"a", "a", 1, 1},     {"ab", "a,b", 1, 0},  {"a", "ab", 1, 0},      {"b", ",b,", 1, 1},
};

TEST(Settings, InStrList) {
  for (const Width &w : Widths()) {
    for (const ListCase &c : kListCases) {
      SCOPED_TRACE(std::string(w.name) + " '" + c.str + "' in '" + c.list + "'");
      // Named variables keep the wide storage alive while the c_str() pointers into it are in use.
      const std::wstring str = WideText(c.str), list = WideText(c.list);
      EXPECT_EQ(w.unit == 1 ? CFileBase::InStrList(c.str.c_str(), c.list.c_str(), c.case_sensitive)
                            : CFileBase::InStrListW(str.c_str(), list.c_str(), c.case_sensitive),
                c.expected);
    }
  }
}

// An item longer than the item buffer is compared cut to the buffer's view of it.
TEST(Settings, InStrListCutsOverLongItems) {
  for (const Width &w : Widths()) {
    SCOPED_TRACE(w.name);
    const std::string item(2 * FILEBASE_LINE_BUF_SIZE, 'y');
    // One unit of the buffer goes to the terminator: with 4096 bytes, 4095 narrow characters or
    // 1023 units of 4 bytes remain.
    const std::string cut = item.substr(0, FILEBASE_LINE_BUF_SIZE / w.unit - 1);
    auto in_list = [&](const std::string &str) {
      const std::wstring wide_str = WideText(str), wide_list = WideText("x," + item + ",z");
      return w.unit == 1 ? CFileBase::InStrList(str.c_str(), ("x," + item + ",z").c_str(), 1)
                         : CFileBase::InStrListW(wide_str.c_str(), wide_list.c_str(), 1);
    };
    EXPECT_EQ(in_list(cut), 1);
    // The full item is literally in the list, but it is compared with its cut form and so does not
    // match.
    EXPECT_EQ(in_list(item), 0);
    // The search must resume after the comma that ends the long item, not inside its tail.
    EXPECT_EQ(in_list("z"), 1);
  }
}

TEST(Settings, NullArgumentsAreRefused) {
  // The condition is the text of the check that must fail, so a row also fixes which check refuses
  // the call. A null value given with wide key text is reported with the condition of the
  // three-argument form, unlike its narrow counterpart. The lambdas capture nothing, which lets
  // them convert to the plain function pointer.
  struct Case {
    const char *name, *condition;
    int (*call)(CFileBase *s, CFileBase *key, CFileBase *out);
  } cases[] = {
      {"InStrList str", "str",
       [](CFileBase *, CFileBase *, CFileBase *) { return CFileBase::InStrList(nullptr, "a", 1); }},
      {"InStrList list", "list",
       [](CFileBase *, CFileBase *, CFileBase *) { return CFileBase::InStrList("a", nullptr, 1); }},
      {"InStrListW str", "str",
       [](CFileBase *, CFileBase *, CFileBase *) {
         return CFileBase::InStrListW(nullptr, L"a", 1);
       }},
      {"InStrListW list", "list",
       [](CFileBase *, CFileBase *, CFileBase *) {
         return CFileBase::InStrListW(L"a", nullptr, 1);
       }},
      {"key text", "key && file_value",
       [](CFileBase *s, CFileBase *, CFileBase *out) { return s->ReadKeyValue(nullptr, out); }},
      {"value of key text", "key && file_value",
       [](CFileBase *s, CFileBase *, CFileBase *) { return s->ReadKeyValue("k", nullptr); }},
      {"key stream", "file_key && file_value && split_chars",
       [](CFileBase *s, CFileBase *, CFileBase *out) {
         return s->ReadKeyValue(nullptr, ":", out);
       }},
      {"separators", "file_key && file_value && split_chars",
       [](CFileBase *s, CFileBase *key, CFileBase *out) {
         return s->ReadKeyValue(key, nullptr, out);
       }},
      {"value", "file_key && file_value && split_chars",
       [](CFileBase *s, CFileBase *key, CFileBase *) {
         return s->ReadKeyValue(key, ":", nullptr);
       }},
      {"wide key text", "key",
       [](CFileBase *s, CFileBase *, CFileBase *out) {
         // The cast gives the null key the type of wide key text, so the call binds to the form
         // that takes such a key.
         return s->ReadKeyValueW(static_cast<const wchar_t *>(nullptr), out);
       }},
      {"wide value of key text", "file_key && file_value && split_chars",
       [](CFileBase *s, CFileBase *, CFileBase *) { return s->ReadKeyValueW(L"k", nullptr); }},
      {"wide key stream", "file_key && file_value && split_chars",
       [](CFileBase *s, CFileBase *, CFileBase *out) {
         return s->ReadKeyValueW(nullptr, L":", out);
       }},
      {"wide separators", "file_key && file_value && split_chars",
       [](CFileBase *s, CFileBase *key, CFileBase *out) {
         return s->ReadKeyValueW(key, nullptr, out);
       }},
      {"wide value", "file_key && file_value && split_chars",
       [](CFileBase *s, CFileBase *key, CFileBase *) {
         return s->ReadKeyValueW(key, L":", nullptr);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CFileBase> s = MemWith("k=v");
    std::unique_ptr<CFileBase> key = MemWith("k");
    OutBuf out;
    // Unlike a key that is not found, which empties the output, a refused call must leave this
    // text in place.
    out.mem.Puts("keep");
    LogCapture log;
    EXPECT_EQ(c.call(s.get(), key.get(), &out.mem), 0);
    EXPECT_TRUE(log.HasAssertion(c.condition)) << log.str();
    EXPECT_EQ(out.str(), "keep");  // a refused call changes nothing
  }
}

}  // namespace
