// Tests of the log, the located message, the soft assertion and the allocation trace.
#include "platform/syslog.h"

#include <gtest/gtest.h>
#include <inttypes.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"
#include "common/heapobject.h"
#include "platform/syslog_internal.h"

namespace {

using Pieces = std::vector<std::string>;

// A pointer no formatting may read: a write that formats it crashes the test.
const char *const kUnreadable = reinterpret_cast<const char *>(1);

// Builds the first piece of a located line, such as "test_syslog.cpp(12):". __FILE_NAME__ holds
// the file name without its directory.
std::string Location(int line) { return std::string(__FILE_NAME__) + "(" + std::to_string(line) + "):"; }

// Gives lower-case digits with no prefix or padding, as the trace puts its own "0x" before an
// address; the output of "%p" differs between platforms.
std::string Hex(const void *p) {
  char buf[32];
  snprintf(buf, sizeof(buf), "%" PRIxPTR, reinterpret_cast<uintptr_t>(p));
  return buf;
}

// Installs a printer that records every text it is handed, one entry per call.
class SyslogTest : public ::testing::Test {
 protected:
  // The record and the printer's result are static and outlive each test, so both are reset before
  // the recorder is installed.
  void SetUp() override {
    pieces().clear();
    printer_result() = 0;
    previous_ = _syslog_set_puts(&Record);
  }
  // Runs even after a fatal assertion, so a test that stops early leaves no recorder, changed
  // threshold or open trace to the next one. With no trace open, Mem_Tool_Destroy just returns 1.
  void TearDown() override {
    _syslog_set_puts(previous_);
    _syslog_set_level(4);
    Mem_Tool_Destroy();
  }
  // Static because the printer is a plain function pointer, so Record has no fixture object to
  // reach.
  static Pieces &pieces() {
    static Pieces recorded;
    return recorded;
  }
  static int &printer_result() {
    static int result;
    return result;
  }
  std::string Printed() const {
    std::string all;
    for (const std::string &p : pieces()) all += p;
    return all;
  }
  TempDir dir_;

 private:
  static int Record(const char *text) {
    pieces().push_back(text);
    return printer_result();
  }
  int (*previous_)(const char *) = nullptr;
};

int GuardedByAssertRet(int *p) {
  ASSERT_RET(p, -3);
  return 1;
}

// The logged text is given by hand here and need not match the condition, unlike ASSERT_RET, which
// quotes the checked expression itself.
int GuardedByTextRet(const char *buf) {
  ASSERT_TEXT_RET(buf == nullptr, "this->mBuf == __null", 0);
  return 1;
}

TEST_F(SyslogTest, SoftAssertionIsOneLineInThreePieces) {
  EXPECT_TRUE(SOFT_CHECK(2 > 1, "never printed"));
  EXPECT_TRUE(pieces().empty());

  // The check must stay on the very next line, or the expected location no longer matches. The
  // other tests that compute a line this way depend on it too.
  const int line = __LINE__ + 1;
  EXPECT_FALSE(SOFT_CHECK(1 > 2, "index >= 0 && index < 16"));
  EXPECT_EQ(pieces(), (Pieces{Location(line), "assertion fail \"index >= 0 && index < 16\"", "\r\n"}));
}

TEST_F(SyslogTest, CheckFormReturnsTheFailureValue) {
  int value = 0;
  EXPECT_EQ(GuardedByAssertRet(&value), 1);
  EXPECT_EQ(GuardedByTextRet(nullptr), 1);
  EXPECT_TRUE(pieces().empty());

  EXPECT_EQ(GuardedByAssertRet(nullptr), -3);
  EXPECT_EQ(GuardedByTextRet("x"), 0);
  // Two failures of three pieces each make six. A wrong count ends the test here, before the
  // indexing below could read past the end; pieces 1 and 4 are the two messages.
  ASSERT_EQ(pieces().size(), 6u);
  EXPECT_EQ(pieces()[1], "assertion fail \"p\"");
  EXPECT_EQ(pieces()[4], "assertion fail \"this->mBuf == __null\"");
}

TEST_F(SyslogTest, LocatedMessage) {
  const int line = __LINE__ + 1;
  LOCATED_MSG("open dir '%s' fail.", "/no/such");
  EXPECT_EQ(pieces(), (Pieces{Location(line), "open dir '/no/such' fail.", "\r\n"}));
}

// Which of the five levelled writers print under each threshold; tabbed writing ignores it.
// Soft assertions and located messages are level-0 writes: silent only below 0.
TEST_F(SyslogTest, LevelFilter) {
  const struct {
    int threshold;
    // Each digit is a writer's own level, and it prints when that level is not above the
    // threshold: a threshold of 1 lets 0 and 1 through, giving "01T".
    const char *printed;
    bool located;
  } cases[] = {{4, "01234T", true}, {3, "0123T", true}, {1, "01T", true},
               {0, "0T", true},     {-1, "T", false},   {-100, "T", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.threshold);
    pieces().clear();
    _syslog_set_level(c.threshold);
    EXPECT_EQ(_syslog_log_level, c.threshold);
    _syslog_log("%d", 0);
    _syslog_log_error("%d", 1);
    _syslog_log_warning("%d", 2);
    _syslog_log_info("%d", 3);
    _syslog_log_debug("%d", 4);
    _syslog_log_tabbed(0, "%c", 'T');
    EXPECT_EQ(Printed(), c.printed);

    pieces().clear();
    // The two macro calls must stay on the two lines right after this one, as their expected
    // places are line and line + 1.
    const int line = __LINE__ + 1;
    (void)SOFT_CHECK(false, "cond");
    LOCATED_MSG("m");
    const std::string place = Location(line), next_place = Location(line + 1);
    EXPECT_EQ(pieces(), c.located ? (Pieces{place, "assertion fail \"cond\"", "\r\n", next_place,
                                            "m", "\r\n"})
                                  : Pieces{});
  }
}

// The function under test takes a va_list, so this wrapper turns ordinary arguments into one. It
// lets a test use levels outside the 0 to 4 of the named writers.
void LogWithLevel(int level, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  _syslog_log_with_level(level, fmt, ap);
  va_end(ap);
}

// Level 57 passes a threshold of 100, and level 5 is dropped at 4. Were levels above 4 lowered to
// 4, the second message would print too.
TEST_F(SyslogTest, ThresholdIsNotClamped) {
  _syslog_set_level(100);
  LogWithLevel(57, "level %d", 57);
  _syslog_set_level(4);
  LogWithLevel(5, "level %d", 5);
  EXPECT_EQ(pieces(), (Pieces{"level 57"}));
}

// A suppressed write and a closed trace do not format: the unreadable argument is never read.
TEST_F(SyslogTest, SuppressedWritesDoNotFormat) {
  _syslog_set_level(-1);
  _syslog_log("%s", kUnreadable);
  _syslog_log_debug("%s", kUnreadable);
  EXPECT_EQ(_leak_printf("%s", kUnreadable), 0);
  EXPECT_TRUE(pieces().empty());
}

TEST_F(SyslogTest, TabbedWriting) {
  // Each tab is a separate printer call, and a count below zero writes no tabs.
  const struct {
    int tabs;
    Pieces expected;
  } cases[] = {{3, {"\t", "\t", "\t", "x=1"}}, {1, {"\t", "x=1"}}, {0, {"x=1"}}, {-2, {"x=1"}}};
  _syslog_set_level(-1);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.tabs);
    pieces().clear();
    _syslog_log_tabbed(c.tabs, "x=%d", 1);
    EXPECT_EQ(pieces(), c.expected);
  }
}

TEST_F(SyslogTest, PrinterGetsTheTextVerbatimAndItsResultIsReturned) {
  StdoutCapture out;
  printer_result() = 42;
  // The text is not used as a format, so "%d" comes through unchanged and no argument is read for
  // it.
  EXPECT_EQ(_syslog_puts("100%d \xe4\xb8\xad\r\n"), 42);
  EXPECT_EQ(pieces(), (Pieces{"100%d \xe4\xb8\xad\r\n"}));
  EXPECT_EQ(out.str(), "");
}

TEST_F(SyslogTest, StandardOutputWhenNoPrinter) {
  _syslog_set_puts(nullptr);
  StdoutCapture out;
  EXPECT_EQ(_syslog_puts("abc\r\n"), 0);
  _syslog_log_warning("n=%d;", 5);
  _syslog_log_tabbed(2, "%s", "t");
  (void)SOFT_CHECK(false, "cond");
  const int line = __LINE__ - 1;
  // The plain writers add no line end, so their texts run together: "n=5;" is followed directly by
  // two tabs and "t". The assertion adds its own "\r\n".
  EXPECT_EQ(out.str(), "abc\r\nn=5;\t\tt" + Location(line) + "assertion fail \"cond\"\r\n");
  EXPECT_TRUE(pieces().empty());
}

// Texts longer than the formatting buffer are cut to its size less the terminator.
TEST_F(SyslogTest, LongTextsAreCut) {
  const std::string big(3 * SYSLOG_BUF_SIZE, 'a');
  const std::string kept(SYSLOG_BUF_SIZE - 1, 'a');
  _syslog_log("%s", big.c_str());
  _syslog_log_tabbed(1, "%s", big.c_str());
  // The tab goes out on its own and takes no room from the text, so the tabbed text is cut at the
  // same length.
  EXPECT_EQ(pieces(), (Pieces{kept, "\t", kept}));

  const std::string path = dir_ / "trace.txt";
  ASSERT_EQ(Mem_Tool_Init(path.c_str()), 1);
  EXPECT_EQ(_leak_printf("%s", big.c_str()), 1);
  Mem_Tool_Destroy();
  // The line end is added after the cut, so the line is SYSLOG_BUF_SIZE + 1 bytes long.
  EXPECT_EQ(ReadBytesFromPath(path), kept + "\r\n");
}

TEST_F(SyslogTest, TraceFileStartsEmptyAndEndsLinesWithCrLf) {
  const std::string path = dir_ / "trace.txt";
  std::ofstream(path) << "old text\n";
  ASSERT_EQ(Mem_Tool_Init(path.c_str()), 1);
  EXPECT_NE(_fp_leak_detect, nullptr);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_EQ(_leak_printf("a=%d", 1), 1);
  EXPECT_EQ(_leak_printf("b"), 1);
  EXPECT_EQ(Mem_Tool_Destroy(), 1);
  EXPECT_EQ(_fp_leak_detect, nullptr);
  EXPECT_EQ(ReadBytesFromPath(path), "a=1\r\nb\r\n");
  // A write after closing returns 0 and neither reopens nor changes the file.
  EXPECT_EQ(_leak_printf("after"), 0);
  EXPECT_EQ(ReadBytesFromPath(path), "a=1\r\nb\r\n");
  EXPECT_TRUE(pieces().empty());
}

TEST_F(SyslogTest, TraceOpenFailureAndIdleDestroy) {
  EXPECT_EQ(Mem_Tool_Destroy(), 1);
  // The missing directory is not created, and the failure shows in the result and the null file
  // pointer; nothing is logged.
  EXPECT_EQ(Mem_Tool_Init((dir_ / "missing/trace.txt").c_str()), 0);
  EXPECT_EQ(_fp_leak_detect, nullptr);
  EXPECT_EQ(_leak_printf("x"), 0);
  EXPECT_EQ(Mem_Tool_Destroy(), 1);
  EXPECT_TRUE(pieces().empty());
}

// A second open closes the first file (its buffered lines reach the disk then).
TEST_F(SyslogTest, SecondInitClosesTheEarlierTrace) {
  const std::string first = dir_ / "first.txt", second = dir_ / "second.txt";
  ASSERT_EQ(Mem_Tool_Init(first.c_str()), 1);
  _leak_printf("one");
  ASSERT_EQ(Mem_Tool_Init(second.c_str()), 1);
  EXPECT_EQ(ReadBytesFromPath(first), "one\r\n");
  _leak_printf("two");
  Mem_Tool_Destroy();
  EXPECT_EQ(ReadBytesFromPath(first), "one\r\n");
  EXPECT_EQ(ReadBytesFromPath(second), "two\r\n");
}

// An object on the library's heap, as the library's own classes are.
struct Counted : CHeapObject {
  // Shared by all instances and tests, so a test sets them to zero before counting.
  static int constructed, destroyed;
  Counted() { constructed++; }
  ~Counted() { destroyed++; }
  int payload[4] = {};
};
int Counted::constructed = 0;
int Counted::destroyed = 0;

TEST_F(SyslogTest, TracedRequestsAndReleases) {
  const std::string path = dir_ / "trace.txt";
  ASSERT_EQ(Mem_Tool_Init(path.c_str()), 1);
  Counted::constructed = Counted::destroyed = 0;

  char *text = nullptr;
  const int malloc_line = __LINE__ + 1;
  TRACED_MALLOC(text, char, 16, "char");
  ASSERT_NE(text, nullptr);
  // Taken now because TRACED_FREE sets the pointer to null, and the expected trace still needs the
  // address.
  const std::string text_addr = Hex(text);
  const int free_line = __LINE__ + 1;
  TRACED_FREE(text);
  EXPECT_EQ(text, nullptr);
  TRACED_FREE(text);  // a null pointer is not released again

  Counted *obj = nullptr;
  const int new_line = __LINE__ + 1;
  TRACED_NEW(obj, Counted, "CMem");
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(Counted::constructed, 1);
  const std::string obj_addr = Hex(obj);
  const int delete_line = __LINE__ + 1;
  TRACED_DELETE(obj);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(Counted::destroyed, 1);
  Mem_Tool_Destroy();

  const std::string file = __FILE_NAME__;
  // The whole file is compared, which shows that the second TRACED_FREE writes no line. The obj
  // text is the label passed to the macro and not the real type: a Counted is traced as CMem.
  // Release lines carry no label.
  EXPECT_EQ(ReadBytesFromPath(path),
            "alloc: addr=0x" + text_addr + " file=" + file + " line=" + std::to_string(malloc_line) +
                " obj = char\r\n" + "free: addr=0x" + text_addr + " file=" + file +
                " line=" + std::to_string(free_line) + "\r\n" + "alloc: addr=0x" + obj_addr +
                " file=" + file + " line=" + std::to_string(new_line) + " obj = CMem\r\n" +
                "free: addr=0x" + obj_addr + " file=" + file +
                " line=" + std::to_string(delete_line) + "\r\n");
  EXPECT_TRUE(pieces().empty());
}

// A refused request logs the allocation form naming the pointer and traces address 0.
TEST_F(SyslogTest, FailedTracedRequestWritesAddressZero) {
  const std::string path = dir_ / "trace.txt";
  ASSERT_EQ(Mem_Tool_Init(path.c_str()), 1);
  Counted::constructed = 0;
  {
    // Zero allows no request at all, so the first one already fails. The inner block ends the
    // refusal before the trace is read back.
    RefuseHeapAfter none(0);
    char stale[1];
    char *file_name = stale;  // the failed request must overwrite it with null
    TRACED_MALLOC(file_name, char, 8, "char");
    EXPECT_EQ(file_name, nullptr);
    Counted *elem = nullptr;
    TRACED_NEW(elem, Counted, "CMem*");
    EXPECT_EQ(elem, nullptr);
    EXPECT_EQ(Counted::constructed, 0);
  }
  Mem_Tool_Destroy();

  // The quoted condition is the name of the pointer variable, so renaming file_name or elem
  // changes the logged text.
  EXPECT_NE(Printed().find("assertion fail \"file_name\"\r\n"), std::string::npos);
  EXPECT_NE(Printed().find("assertion fail \"elem\"\r\n"), std::string::npos);
  const std::string trace = ReadBytesFromPath(path);
  EXPECT_NE(trace.find("alloc: addr=0x0 file="), std::string::npos) << trace;
  EXPECT_NE(trace.find(" obj = char\r\n"), std::string::npos) << trace;
  // Searching from the first line end makes this match a later line, and not the one found above.
  EXPECT_NE(trace.find("alloc: addr=0x0 file=", trace.find("\r\n")), std::string::npos) << trace;
  EXPECT_NE(trace.find(" obj = CMem*\r\n"), std::string::npos) << trace;
}

}  // namespace
