// Tests of the platform layer's files, directories, strings, number text, time and
// identifiers, on real files and folders in a temporary folder.
#include "platform/crt_linux.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace fs = std::filesystem;

namespace {

// Counts the log entries for one failed condition. The quotes and the line end belong to the
// search text, so a count for "0" does not pick up a longer condition that merely contains a 0.
int CountAssertions(const std::string &log, const std::string &condition) {
  const std::string needle = "assertion fail \"" + condition + "\"\r\n";
  int n = 0;
  for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) n++;
  return n;
}

// The counter follows the clock between calls and absorbs steps back or of a day or more.
TEST(CrtTimer, AbsorbsClockJumps) {
  // A step from 0 to 86399999 ms moves the counter by that amount; a negative step, or one of
  // 86400000 ms or more, moves it by 0. The 10 after the step of -3600000 shows that the absorbed
  // reading still becomes the new base, since otherwise the next call would see a step back as
  // well.
  const struct {
    int64_t step_ms;
    uint32_t advance;
  } steps[] = {
      {1500, 1500},         {-3600000, 0}, {10, 10}, {86399999, 86399999}, {86400000, 0},
      {5, 5},               {0, 0},        {-1, 0},  {1, 1},
  };
  FakeClock clock(1800000000000);
  // The counter is shared by the whole process and may already have moved, so the test takes a
  // starting value here and compares differences only.
  uint32_t counter = crt_get_sys_timer();
  for (const auto &s : steps) {
    SCOPED_TRACE(s.step_ms);
    clock.Advance(s.step_ms);
    uint32_t now = crt_get_sys_timer();
    // Both operands are unsigned 32-bit values, so the difference stays right even if the counter
    // wraps between the two calls.
    EXPECT_EQ(now - counter, s.advance);
    counter = now;
  }
  // The reading is truncated to 32 bits: a step across 2^32 ms still counts as 600.
  clock.Set((int64_t{7} << 32) - 100);
  // Set is a jump of its own, so a new starting value is read before the step that is measured.
  counter = crt_get_sys_timer();
  // The low 32 bits go from 4294967196 to 500, and 500 - 4294967196 modulo 2^32 is 600. Compared
  // as signed or 64-bit values, the same step would look like a jump back and be absorbed.
  clock.Advance(600);
  EXPECT_EQ(crt_get_sys_timer() - counter, 600u);
}

TEST(CrtTimer, SleepReturnsZero) {
  EXPECT_EQ(crt_msleep(0), 0);
  EXPECT_EQ(crt_msleep(1), 0);
}

TEST(CrtMemory, RefusedHeapRequestIsNull) {
  void *refused, *granted;
  {
    // Only requests of exactly 100 bytes are refused, so the 50-byte request shows that one
    // refusal does not spoil the next call. The checks and crt_free come after the block, when the
    // refusal is over.
    RefuseHeap heap([](size_t n) { return n == 100; });
    refused = crt_malloc(100);
    granted = crt_malloc(50);
  }
  EXPECT_EQ(refused, nullptr);
  EXPECT_NE(granted, nullptr);
  crt_free(granted);
}

TEST(CrtNumberText, Conversions) {
  const struct {
    const char *text;
    // The two parsers differ only in range: atoi64 keeps 64 bits, while fsize is clamped to 32, so
    // "3000000000" stays whole in the first and becomes 2147483647 in the second. Overflow clamps
    // to the nearest limit instead of wrapping, and text without leading digits gives 0.
    int64_t atoi64, fsize;
  } cases[] = {
      {"3000000000", 3000000000LL, 2147483647},
      {"-3000000000", -3000000000LL, -2147483647LL - 1},
      {"2147483647", 2147483647, 2147483647},
      {"-2147483648", -2147483648LL, -2147483648LL},
      {"  -12abc", -12, -12},
      {"+7", 7, 7},
      {"", 0, 0},
      {"abc", 0, 0},
      {"99999999999999999999", INT64_MAX, 2147483647},
      {"-99999999999999999999", INT64_MIN, -2147483648LL},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(crt_atoi64(c.text), c.atoi64);
    EXPECT_EQ(crt_str_to_fsize(c.text), c.fsize);
  }
}

TEST(CrtNumberText, IntegerToText) {
  const struct {
    int64_t value;
    const char *text;
  } cases[] = {{INT64_MIN, "-9223372036854775808"},
               {INT64_MAX, "9223372036854775807"},
               {0, "0"},
               {-1, "-1"},
               {3000000000LL, "3000000000"}};
  // Both converters have the same signature and must give the same text, so one table serves the
  // two of them through a function pointer.
  for (int (*to_str)(int64_t, char *) : {crt_int64_to_str, crt_fsize_to_str}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.text);
      // The longest result, INT64_MIN, has a sign and 19 digits, 20 characters, and the terminator
      // makes 21. The last 3 bytes are a guard against writing further.
      char buf[21 + 3];
      std::memset(buf, '#', sizeof(buf));
      // The result is 1 for success, not the length of the text.
      EXPECT_EQ(to_str(c.value, buf), 1);
      EXPECT_STREQ(buf, c.text);
      EXPECT_EQ(std::string(buf + 21, 3), "###");  // 21 bytes are enough
    }
  }
}

// crt_vsnprintf takes a va_list, so a variadic function has to stand between it and the tests.
int Format(char *buf, int size, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = crt_vsnprintf(buf, size, fmt, ap);
  va_end(ap);
  return n;
}

// The callee gets no size here, so the caller must supply a buffer large enough for the whole text
// and its terminator.
int FormatUnbounded(char *buf, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = crt_vsprintf(buf, fmt, ap);
  va_end(ap);
  return n;
}

TEST(CrtNumberText, BoundedFormattingCutsToTheBuffer) {
  const struct {
    int size;
    const char *stored;
    // The result counts the characters stored, not those the full text needed as standard
    // vsnprintf does: with size 8 the 8-letter text is cut to 7 letters and a terminator, and the
    // result is 7.
    int result;
  } cases[] = {{100, "abcdefgh", 8}, {9, "abcdefgh", 8}, {8, "abcdefg", 7}, {1, "", 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    // Four guard characters follow the size passed on, so a terminator written one place too far
    // is noticed.
    std::vector<char> buf(c.size + 4, '#');
    EXPECT_EQ(Format(buf.data(), c.size, "%s%s", "abcd", "efgh"), c.result);
    EXPECT_STREQ(buf.data(), c.stored);
    EXPECT_EQ(std::string(buf.data() + c.size, 4), "####");
  }
  // With size 0 there is no room even for a terminator, so the buffer must keep its old text.
  char untouched[4] = "##";
  EXPECT_EQ(Format(untouched, 0, "%s", "abc"), 0);
  EXPECT_STREQ(untouched, "##");

  char buf[32];
  EXPECT_EQ(FormatUnbounded(buf, "%d-%s", 5, "x"), 3);
  EXPECT_STREQ(buf, "5-x");
}

TEST(CrtStrings, NarrowCaseRules) {
  EXPECT_EQ(crt_stricmp("ABC", "abc"), 0);
  EXPECT_LT(crt_stricmp("abc", "ABD"), 0);
  EXPECT_GT(crt_stricmp("b", "A"), 0);
  const struct {
    // The characters '@' and '[' sit just outside 'A' to 'Z' and catch a range that is one too
    // wide. The C library defines tolower and toupper only for unsigned char values and EOF,
    // whereas here 300, -129 and 256 must come back unchanged.
    int c, lower, upper;
  } cases[] = {{'A', 'a', 'A'}, {'z', 'z', 'Z'}, {'@', '@', '@'}, {'[', '[', '['},
               {-1, -1, -1},    {300, 300, 300}, {-129, -129, -129}, {256, 256, 256}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.c);
    EXPECT_EQ(crt_tolower(c.c), c.lower);
    EXPECT_EQ(crt_toupper(c.c), c.upper);
  }
}

TEST(CrtStrings, PutcharWritesToStandardOutput) {
  StdoutCapture out;
  EXPECT_EQ(crt_putchar('A'), 'A');
  // A byte above 127 must come back as 228, not as a negative number from sign extension, and must
  // reach the output as a single byte.
  EXPECT_EQ(crt_putchar(0xe4), 0xe4);
  EXPECT_EQ(crt_putchar('\n'), '\n');
  EXPECT_EQ(out.str(), "A\xe4\n");
}

TEST(CrtWideStrings, CompareAndFold) {
  // Taking 1 from 0x80000000 in 32 bits leaves 0x7fffffff, which is 2147483647, so this string
  // compares as greater even where wchar_t is signed and its first character is negative.
  const wchar_t big[] = {static_cast<wchar_t>(0x80000000u), 0};
  const struct {
    const wchar_t *a, *b;
    // The results are the exact difference of the first unequal characters, not just a sign. For
    // "a" against "ab" the terminator meets 'b', and 0 - 98 is -98. '[' and '{' are 32 apart just
    // like 'A' and 'a', so folding by flipping that bit without a range check would wrongly make
    // them equal.
    int cmp, icmp;
  } cases[] = {
      {L"a", L"ab", -98, -98},
      {L"ab", L"a", 98, 98},
      {L"abc", L"abc", 0, 0},
      {L"", L"", 0, 0},
      {L"ABC", L"abc", 'A' - 'a', 0},
      {L"\u00c4", L"\u00e4", 0xc4 - 0xe4, 0xc4 - 0xe4},  // only ASCII letters fold
      {L"[", L"{", '[' - '{', '[' - '{'},
      {big, L"\x01", 2147483647, 2147483647},             // a 32-bit difference
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.a)) + " " +
                 testing::PrintToString(std::wstring(c.b)));
    EXPECT_EQ(crt_strcmp_w(c.a, c.b), c.cmp);
    EXPECT_EQ(crt_stricmp_w(c.a, c.b), c.icmp);
  }
  const struct {
    // The table holds both ends of the two letter ranges and their direct neighbours, where an
    // off-by-one in a range check would show.
    wchar_t c, lower, upper;
  } folds[] = {{L'A', L'a', L'A'}, {L'Z', L'z', L'Z'}, {L'a', L'a', L'A'}, {L'z', L'z', L'Z'},
               {L'@', L'@', L'@'}, {L'[', L'[', L'['}, {L'`', L'`', L'`'}, {L'{', L'{', L'{'},
               {0xc4, 0xc4, 0xc4}, {0xe4, 0xe4, 0xe4}, {0, 0, 0}};
  for (const auto &f : folds) {
    SCOPED_TRACE(static_cast<int>(f.c));
    EXPECT_EQ(crt_tolwr_w(f.c), f.lower);
    EXPECT_EQ(crt_toupr_w(f.c), f.upper);
  }
}

TEST(CrtWideStrings, LengthCopyAppend) {
  wchar_t buf[16];
  std::fill(std::begin(buf), std::end(buf), L'#');
  crt_strcpy_w(buf, L"ab");
  EXPECT_EQ(crt_strlen_w(buf), 2);
  crt_strcat_w(buf, L"\u4e2dc");
  EXPECT_EQ(std::wstring(buf), L"ab\u4e2dc");
  EXPECT_EQ(crt_strlen_w(buf), 4);
  // The four characters fill places 0 to 3 and the terminator place 4, so place 5 must still hold
  // the fill character.
  EXPECT_EQ(buf[5], L'#');
  crt_strcat_w(buf, L"");
  EXPECT_EQ(crt_strlen_w(buf), 4);
  EXPECT_EQ(crt_strlen_w(L""), 0);
}

// Each test gets a fresh folder and the working directory back afterwards.
class CrtFsTest : public ::testing::Test {
 protected:
  // The mask is fixed at 022 because the permissions of new files and folders depend on it; umask
  // returns the old one, which is kept for TearDown.
  void SetUp() override {
    saved_cwd_ = fs::current_path();
    saved_umask_ = umask(022);
  }
  void TearDown() override {
    // TearDown runs before the fixture's members are destroyed, so the process has left the
    // temporary folder by the time dir_ goes away.
    fs::current_path(saved_cwd_);
    umask(saved_umask_);
  }
  TempDir dir_;

 private:
  fs::path saved_cwd_;
  mode_t saved_umask_ = 0;
};

TEST_F(CrtFsTest, FopenModes) {
  // kReadOnly opens an existing file whose writes fail, kUpdate opens an existing file for writing
  // without emptying it, and kCreate makes the file or empties it.
  enum Opens { kFails, kReadOnly, kUpdate, kCreate };
  const struct {
    const char *mode;
    bool existing;
    // The table shows the rule: without 'w' or '+' the file is read-only, with either of them it
    // is created or emptied, and an added 'r' turns that into an update of an existing file. Case,
    // order, 'b', 't' and 'a' change nothing, so unlike standard fopen "a" does not append and
    // "a+" empties the file.
    Opens opens;
  } cases[] = {
      {"", true, kReadOnly},    {"", false, kFails},      {"a", true, kReadOnly},
      {"a", false, kFails},     {"rb", true, kReadOnly},  {"RB", true, kReadOnly},
      {"rb", false, kFails},    {"t", true, kReadOnly},   {"w", true, kCreate},
      {"w", false, kCreate},    {"wb+", true, kCreate},   {"W+", false, kCreate},
      {"+", false, kCreate},    {"a+", true, kCreate},    {"r+", true, kUpdate},
      {"r+", false, kFails},    {"rw", true, kUpdate},    {"wr", true, kUpdate},
      {"rb+", true, kUpdate},   {"wr", false, kFails},    {"Rw", true, kUpdate},
  };
  int index = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("mode '") + c.mode + (c.existing ? "' existing" : "' missing"));
    // A new name for every case keeps a file left by one mode from deciding the result of the
    // next.
    const std::string path = dir_ / ("f" + std::to_string(index++));
    if (c.existing) WriteBytesToPath(path, "hello");
    int fp = crt_fopen(path.c_str(), c.mode);
    if (c.opens == kFails) {
      EXPECT_EQ(fp, -1);
      // A failed open must not leave a new file behind.
      EXPECT_EQ(fs::exists(path), c.existing);
      continue;
    }
    ASSERT_GE(fp, 0);
    EXPECT_EQ(crt_fwrite(fp, "XY", 2), c.opens == kReadOnly ? -1 : 2);
    // Every handle can be read.
    const std::string expected =
        c.opens == kReadOnly ? "hello" : c.opens == kUpdate ? "XYllo" : "XY";
    // crt_fread adds no terminator, so the zeroed buffer is what ends the string built from it
    // below.
    char buf[16] = {};
    // The write moved the position, so the handle is rewound to read the whole file. An update
    // overwrites in place, which turns "hello" into "XYllo".
    EXPECT_EQ(crt_fseek(fp, 0, 0), 0);
    EXPECT_EQ(crt_fread(fp, buf, sizeof(buf)), static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(buf), expected);
    EXPECT_EQ(crt_fclose(fp), 0);
    EXPECT_EQ(ReadBytesFromPath(path), expected);
  }
}

TEST_F(CrtFsTest, CreatedFileAndDirectoryPermissions) {
  const std::string file = dir_ / "new.txt", sub = dir_ / "sub";
  int fp = crt_fopen(file.c_str(), "wb+");
  ASSERT_GE(fp, 0);
  crt_fclose(fp);
  ASSERT_EQ(crt_mkdir(sub.c_str()), 1);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));  // 0666 less the mask 022
  EXPECT_EQ(fs::status(sub).permissions(), fs::perms(0755));   // 0777 less the mask
}

TEST_F(CrtFsTest, SeekTellReadWrite) {
  const std::string path = dir_ / "data";
  int fp = crt_fopen(path.c_str(), "w");
  ASSERT_GE(fp, 0);
  EXPECT_EQ(crt_fwrite(fp, "0123456789", 10), 10);
  const struct {
    int64_t off;
    int origin;
    // The steps build on one another: 2 from the current position gives 5 only because the step
    // before it ended at 3. A move before the start or an unknown origin gives -1, while a move
    // past the end of the 10-byte file is allowed.
    int64_t result;
  } seeks[] = {{3, 0, 3}, {2, 1, 5}, {-1, 2, 9}, {0, 2, 10}, {-20, 0, -1}, {0, 7, -1},
               {5000000000LL, 0, 5000000000LL}, {-5000000000LL, 1, 0}};
  for (const auto &s : seeks) {
    SCOPED_TRACE(std::to_string(s.off) + " from " + std::to_string(s.origin));
    int64_t before = crt_ftell(fp);
    int64_t result = crt_fseek(fp, s.off, s.origin);
    EXPECT_EQ(result, s.result);
    // A failed seek must leave the position where it was.
    EXPECT_EQ(crt_ftell(fp), result >= 0 ? result : before);
  }
  EXPECT_EQ(crt_fseek(fp, 9, 0), 9);
  char c = 0;
  EXPECT_EQ(crt_fread(fp, &c, 1), 1);
  EXPECT_EQ(c, '9');
  EXPECT_EQ(crt_fread(fp, &c, 1), 0);  // end of file
  // Large-file offsets: a byte written past 4 GiB.
  EXPECT_EQ(crt_fseek(fp, 5000000000LL, 0), 5000000000LL);
  // This single byte makes the file 5000000001 bytes long. File systems with sparse files store
  // the gap as a hole, so the test needs little disk space there.
  EXPECT_EQ(crt_fwrite(fp, "z", 1), 1);
  EXPECT_EQ(crt_fseek(fp, 0, 2), 5000000001LL);
  EXPECT_EQ(crt_fclose(fp), 0);
  EXPECT_EQ(fs::file_size(path), 5000000001u);
}

TEST(CrtFiles, BadHandles) {
  const struct {
    // Only the sign is tested: INT_MAX counts as a handle although no such file is open.
    int fp, is_handle;
  } handles[] = {{0, 1}, {5, 1}, {INT_MAX, 1}, {-1, 0}, {INT_MIN, 0}};
  for (const auto &h : handles) {
    SCOPED_TRACE(h.fp);
    EXPECT_EQ(crt_is_file_handle(h.fp), h.is_handle);
  }
  char buf[4];
  // The value -1 is no handle by its sign, while 1000000 passes that test and has to be refused by
  // the system call itself.
  for (int fp : {-1, 1000000}) {
    SCOPED_TRACE(fp);
    EXPECT_EQ(crt_fread(fp, buf, 4), -1);
    EXPECT_EQ(crt_fwrite(fp, buf, 4), -1);
    EXPECT_EQ(crt_fseek(fp, 0, 0), -1);
    EXPECT_EQ(crt_ftell(fp), -1);
    EXPECT_EQ(crt_fclose(fp), -1);
  }
}

// Reads and writes report the short counts the system gives, and make a call again that a
// signal interrupted before it moved anything.
TEST(CrtFiles, ShortAndInterruptedTransfers) {
  TempDir dir;
  const std::string path = dir / "f.bin";
  const std::string data = "0123456789abcdefghij";
  WriteBytesToPath(path, data);
  int fp = crt_fopen(path.c_str(), "r+");
  ASSERT_GE(fp, 0);
  char buf[32];
  {
    ShortTransfers io(7, 2);
    // A short count is handed to the caller as it is; the function does not loop to collect the
    // other 13 bytes.
    EXPECT_EQ(crt_fread(fp, buf, 20), 7);
    EXPECT_EQ(std::string(buf, 7), data.substr(0, 7));
    // Reading 7 bytes left the position at 7, so the write replaces bytes 7 to 13 and leaves the
    // last 6 alone.
    EXPECT_EQ(crt_fwrite(fp, "ABCDEFGHIJ", 10), 7);
    // Two interruptions before the read and two before the write make 4, and neither caller saw an
    // error.
    EXPECT_EQ(io.interrupted(), 4);
  }
  EXPECT_EQ(crt_fclose(fp), 0);
  EXPECT_EQ(ReadBytesFromPath(path), data.substr(0, 7) + "ABCDEFG" + data.substr(14));
}

// A replaced system call is a plain function pointer and can carry no state, so the count lives in
// a global that the test resets.
int g_failed_reads = 0;
ssize_t FailReadWithEio(int, void *, size_t) {
  g_failed_reads++;
  errno = EIO;
  return -1;
}

// Any other failure is reported at once.
TEST(CrtFiles, FailedReadIsNotRepeated) {
  char buf[4];
  SystemCallSwap<crt_sys_read_fn> eio("read", FailReadWithEio);
  g_failed_reads = 0;
  // Descriptor 0 serves only as a valid number here; the replacement ignores it, so standard input
  // is not read.
  EXPECT_EQ(crt_fread(0, buf, 4), -1);
  EXPECT_EQ(g_failed_reads, 1);
}

void *RefuseAllocation(size_t) { return nullptr; }

// Each entry is found by its system function's name; one put back by name or all at once
// is the system's own again.
TEST(CrtSystemCalls, EntriesAreReplacedAndPutBack) {
  for (const char *name :
       {"open", "read", "write", "lseek", "close", "fstat", "lstat", "mkdir", "rmdir", "unlink",
        "opendir", "readdir", "closedir", "chdir", "fchdir", "getcwd", "gettimeofday", "usleep",
        "socket", "setsockopt", "getsockopt", "bind", "listen", "accept", "connect", "send",
        "recv", "getpeername", "fcntl", "select", "poll", "ioctl", "gethostname",
        "pthread_create", "malloc", "free"}) {
    SCOPED_TRACE(name);
    // A null replacement puts the system's own function back and returns the entry that was in
    // place, so a non-null result proves that the name is known.
    EXPECT_NE(crt_set_system_call(name, nullptr), nullptr);
  }
  // Names must match in full: "readv" begins with the known name "read" but has no entry.
  EXPECT_EQ(crt_set_system_call("readv", nullptr), nullptr);
  LogCapture log;
  EXPECT_EQ(crt_set_system_call(nullptr, nullptr), nullptr);
  EXPECT_TRUE(log.HasAssertion("name"));

  // Functions of different types pass through the table as one common pointer type, so they are
  // cast on the way in.
  const crt_syscall eio = reinterpret_cast<crt_syscall>(FailReadWithEio);
  const crt_syscall refuse = reinterpret_cast<crt_syscall>(RefuseAllocation);
  const crt_syscall system_read = crt_set_system_call("read", eio);
  EXPECT_EQ(crt_set_system_call("read", nullptr), eio);
  // Each call returns the entry it replaces: the system's read first, then the replacement, then
  // the system's read again. This call leaves the replacement in place, so the reset below has two
  // entries to put back.
  EXPECT_EQ(crt_set_system_call("read", eio), system_read);
  const crt_syscall system_malloc = crt_set_system_call("malloc", refuse);
  EXPECT_EQ(crt_malloc(8), nullptr);
  crt_reset_system_calls();
  void *block = crt_malloc(8);
  EXPECT_NE(block, nullptr);
  crt_free(block);
  EXPECT_EQ(crt_set_system_call("read", nullptr), system_read);
  EXPECT_EQ(crt_set_system_call("malloc", nullptr), system_malloc);
}

// readdir returns null both at the end and on a failure, and only errno tells them apart.
struct dirent64 *FailReaddirWithEio(DIR *) {
  errno = EIO;
  return nullptr;
}

// A listing that breaks off ends as the end of a listing does, with the reason recorded.
TEST(CrtDirs, FailedListingIsToldFromItsEnd) {
  char name[CRT_MAX_NAME_LEN + 1];
  crt_dir_info info = {nullptr, name, 0, 0};
  // The folder is opened before the swap, so the failure strikes a listing already under way.
  ASSERT_EQ(crt_open_dir("/", &info), 1);
  {
    SystemCallSwap<crt_sys_readdir_fn> eio("readdir", FailReaddirWithEio);
    EXPECT_EQ(crt_read_dir(&info), 0);
    EXPECT_EQ(crt_get_error(), EIO);
  }
  // The error does not spoil the open listing: with the system's readdir back, the same handle
  // delivers an entry.
  EXPECT_EQ(crt_read_dir(&info), 1);
  EXPECT_EQ(crt_close_dir(&info), 0);
}

struct Entry {
  int32_t is_dir;
  int64_t size;
};

// Lists a folder to its end; the name buffer is exactly as large as a name can be, with
// a guard after it.
std::map<std::string, Entry> ListDir(const std::string &path, bool *guard_intact = nullptr) {
  char name[CRT_MAX_NAME_LEN + 1 + 8];
  std::memset(name, '#', sizeof(name));
  // The listing writes names into the caller's buffer, so that buffer must outlive info. The
  // values of -1 differ from the 0 and 1 used for is_dir and from real sizes, so an entry left
  // unfilled would stand out.
  crt_dir_info info = {nullptr, name, -1, -1};
  std::map<std::string, Entry> entries;
  if (!crt_open_dir(path.c_str(), &info)) return entries;
  while (crt_read_dir(&info)) entries[name] = Entry{info.is_dir, info.size};
  const std::string last = name;
  // Reading again after the end must give the end again, with the last name still in the buffer.
  EXPECT_EQ(crt_read_dir(&info), 0);
  EXPECT_EQ(crt_get_error(), 0);  // the end, not a failure
  EXPECT_EQ(last, name);  // the end changes nothing
  EXPECT_EQ(crt_close_dir(&info), 0);
  // A non-null handle therefore does not mean an open folder, and callers must not use it after
  // the close.
  EXPECT_NE(info.handle, nullptr);  // the handle is not cleared
  if (guard_intact) *guard_intact = std::string(name + CRT_MAX_NAME_LEN + 1, 8) == "########";
  return entries;
}

TEST_F(CrtFsTest, ListingFromInsideTheFolder) {
  // A name of the greatest length fills the buffer right up to its terminator, which puts the
  // guard in ListDir to the test.
  const std::string long_name(CRT_MAX_NAME_LEN, 'n');
  WriteBytesToPath(dir_ / "a.txt", "12345");
  WriteBytesToPath(dir_ / long_name, "");
  fs::create_directory(dir_ / "sub");
  fs::create_symlink("sub", dir_ / "link");
  EXPECT_EQ(crt_need_chdir_before_open(), 1);
  // Entries are queried by bare name, which resolves against the working directory, so type and
  // size are right only from inside the folder.
  ASSERT_EQ(crt_chdir(dir_.path().c_str()), 1);
  bool guard_intact = false;
  std::map<std::string, Entry> entries = ListDir(dir_.path(), &guard_intact);
  EXPECT_TRUE(guard_intact);
  // The size of a directory depends on the file system, so the expected values are asked for here
  // rather than written down.
  struct stat dot, dotdot, sub;
  ASSERT_EQ(lstat(".", &dot), 0);
  ASSERT_EQ(lstat("..", &dotdot), 0);
  ASSERT_EQ(lstat("sub", &sub), 0);
  const std::map<std::string, Entry> expected = {
      {".", {1, static_cast<int64_t>(dot.st_size)}},
      {"..", {1, static_cast<int64_t>(dotdot.st_size)}},
      {"a.txt", {0, 5}},
      {long_name, {0, 0}},
      {"sub", {1, static_cast<int64_t>(sub.st_size)}},
      {"link", {0, 3}},  // the link itself: not a directory, the size of its text "sub"
  };
  // Equal counts together with the lookup of every expected name rule out extra entries as well as
  // missing ones.
  EXPECT_EQ(entries.size(), expected.size());
  for (const auto &e : expected) {
    SCOPED_TRACE(e.first.substr(0, 20));
    ASSERT_EQ(entries.count(e.first), 1u);
    EXPECT_EQ(entries[e.first].is_dir, e.second.is_dir);
    EXPECT_EQ(entries[e.first].size, e.second.size);
  }
}

// Listed from elsewhere, the bare-name query fails, but every name is still reported.
TEST_F(CrtFsTest, ListingFromOutsideStillReportsNames) {
  WriteBytesToPath(dir_ / "only-here-1", "x");
  WriteBytesToPath(dir_ / "only-here-2", "y");
  std::map<std::string, Entry> entries = ListDir(dir_.path());
  // Only names are compared, because is_dir and size depend on the query that fails from here.
  std::set<std::string> names;
  for (const auto &e : entries) names.insert(e.first);
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "only-here-1", "only-here-2"}));
}

TEST_F(CrtFsTest, EmptyPathMeansRoot) {
  std::map<std::string, Entry> root = ListDir("/"), empty = ListDir("");
  EXPECT_FALSE(root.empty());
  std::set<std::string> root_names, empty_names;
  for (const auto &e : root) root_names.insert(e.first);
  for (const auto &e : empty) empty_names.insert(e.first);
  EXPECT_EQ(empty_names, root_names);

  // This moves the whole process to the root; TearDown brings it back.
  EXPECT_EQ(crt_chdir(""), 1);
  EXPECT_EQ(fs::current_path(), fs::path("/"));
}

TEST_F(CrtFsTest, DirectoryMisuse) {
  LogCapture log;
  char name[CRT_MAX_NAME_LEN + 1];
  crt_dir_info info = {nullptr, name, 0, 0};
  EXPECT_EQ(crt_open_dir(nullptr, &info), 0);
  EXPECT_TRUE(log.HasAssertion("dir"));
  EXPECT_EQ(crt_open_dir((dir_ / "missing").c_str(), &info), 0);
  // The handle must still be null after the failed open, as the close below relies on it.
  EXPECT_EQ(info.handle, nullptr);
  log.clear();
  // A close returns 0 after a good listing too, so misuse can be told only by the assertion in the
  // log.
  EXPECT_EQ(crt_close_dir(&info), 0);
  EXPECT_TRUE(log.HasAssertion("handle"));
  log.clear();
  EXPECT_EQ(crt_chdir(nullptr), 0);
  EXPECT_TRUE(log.HasAssertion("dir"));
  EXPECT_EQ(crt_chdir((dir_ / "missing").c_str()), 0);
  EXPECT_EQ(crt_get_path_splitor(), '/');
  EXPECT_EQ(crt_get_path_splitor_w(), L'/');
}

TEST_F(CrtFsTest, CurrentDirectoryNeedsRoomForItsTerminator) {
  ASSERT_EQ(crt_chdir(dir_.path().c_str()), 1);
  // The expected text is read back from the system, since the temporary path may contain symbolic
  // links that the working directory shows resolved.
  const std::string cwd = fs::current_path().string();
  const int len = static_cast<int>(cwd.size());
  const struct {
    // The smallest capacity that works is len + 1; at len the text would fit but its terminator
    // would not, and the call fails instead of cutting the path.
    int capacity, result;
  } cases[] = {{len + 10, len}, {len + 1, len}, {len, 0}, {1, 0}, {0, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.capacity);
    LogCapture log;
    std::vector<char> buf(len + 16, '#');
    EXPECT_EQ(crt_get_cur_dir(buf.data(), c.capacity), c.result);
    EXPECT_EQ(log.HasAssertion("p"), c.result == 0);
    if (c.result) {
      EXPECT_EQ(std::string(buf.data()), cwd);
    }
    // The largest capacity passed is len + 10, so this is the first place beyond any permitted
    // write.
    EXPECT_EQ(buf[len + 10], '#');
  }
}

TEST_F(CrtFsTest, MakeAndRemove) {
  ASSERT_EQ(crt_chdir(dir_.path().c_str()), 1);
  // The steps share one folder and depend on their order: "d" cannot be removed while it holds
  // "f", can be once "f" is unlinked, and is made again at the end for the check after the loop.
  const struct {
    const char *op;
    const char *path;
    int result;
  } steps[] = {
      {"mkdir", "d", 1},      {"mkdir", "d", 0},      {"mkdir", "no/d", 0},  {"rmdir", "no", 0},
      {"unlink", "d", 0},     {"write", "d/f", 1},    {"rmdir", "d", 0},     {"unlink", "d/f", 1},
      {"unlink", "d/f", 0},   {"rmdir", "d", 1},      {"rmdir", "d", 0},     {"mkdir", "d", 1},
  };
  const std::map<std::string, std::function<int(const char *)>> ops = {
      {"mkdir", crt_mkdir},
      {"rmdir", crt_rmdir},
      {"unlink", crt_unlink},
      {"write", [](const char *p) { WriteBytesToPath(p, "x"); return fs::exists(p) ? 1 : 0; }}};
  for (const auto &s : steps) {
    SCOPED_TRACE(std::string(s.op) + " " + s.path);
    EXPECT_EQ(ops.at(s.op)(s.path), s.result);
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "d"));
}

int WideFormat(wchar_t *buf, const wchar_t *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = crt_wvsprintf(buf, fmt, ap);
  va_end(ap);
  return n;
}

// Each unsupported wide twin logs one "0" assertion per call and touches nothing.
TEST_F(CrtFsTest, UnsupportedWideTwins) {
  ASSERT_EQ(crt_chdir(dir_.path().c_str()), 1);
  fs::create_directory(dir_ / "keep");
  wchar_t wbuf[8] = {L'#', 0};
  char name[CRT_MAX_NAME_LEN + 1];
  // The handle is only a recognisable address, not an open folder, and the values 7 are markers;
  // the checks at the end use them to show that the calls left info alone.
  crt_dir_info info = {&wbuf, name, 7, 7};
  const struct {
    const char *name;
    std::function<int()> call;
    int result;
  } twins[] = {
      {"fopen_w", [] { return crt_fopen_w(L"made", L"wb+"); }, -1},
      {"mkdir_w", [] { return crt_mkdir_w(L"made"); }, 0},
      {"rmdir_w", [] { return crt_rmdir_w(L"keep"); }, 0},
      {"chdir_w", [] { return crt_chdir_w(L"keep"); }, 0},
      {"open_dir_w", [&] { return crt_open_dir_w(L"keep", &info); }, 0},
      {"read_dir_w", [&] { return crt_read_dir_w(&info); }, 0},
      {"get_cur_dir_w", [&] { return crt_get_cur_dir_w(wbuf, 8); }, 0},
      {"wvsprintf", [&] { return WideFormat(wbuf, L"%d", 5); }, 0},
  };
  for (const auto &t : twins) {
    SCOPED_TRACE(t.name);
    // A new capture for every call keeps the count of exactly one assertion from including those
    // of earlier calls.
    LogCapture log;
    EXPECT_EQ(t.call(), t.result);
    EXPECT_EQ(CountAssertions(log.str(), "0"), 1);
  }
  // Both fopen_w and mkdir_w were given this name, so one check covers the two.
  EXPECT_FALSE(fs::exists(dir_ / "made"));
  EXPECT_TRUE(fs::is_directory(dir_ / "keep"));
  EXPECT_EQ(fs::current_path(), fs::canonical(dir_.path()));
  EXPECT_EQ(wbuf[0], L'#');
  EXPECT_EQ(info.handle, &wbuf);
  EXPECT_EQ(info.is_dir, 7);
}

}  // namespace
