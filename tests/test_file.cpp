// CFile: the read window against plain reads, window placement, hit and miss, writes,
// the recorded length, and opening, closing and buffering.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/file.h"
#include "stream_factories.h"
#include "testutil.h"

namespace {

constexpr int kFileLen = 10000;

struct ReadStep {
  int64_t pos;
  int n;
};

// Read plans over a file of len bytes.
std::vector<ReadStep> ForwardPlan(int64_t len, int chunk) {
  std::vector<ReadStep> plan;
  for (int64_t p = 0; p < len + chunk; p += chunk) plan.push_back({p, chunk});
  return plan;
}

std::vector<ReadStep> BackwardPlan(int64_t len, int chunk) {
  std::vector<ReadStep> plan;
  for (int64_t end = len; end > -chunk; end -= chunk) plan.push_back({end - chunk, chunk});
  return plan;
}

std::vector<ReadStep> JumpPlan(int64_t len, int max_chunk) {
  std::vector<ReadStep> plan;
  uint32_t x = 99;
  for (int i = 0; i < 600; i++) {
    x = x * 1664525u + 1013904223u;
    int64_t pos = static_cast<int64_t>(x >> 8) % (len + 20) - 10;
    plan.push_back({pos, 1 + static_cast<int>((x >> 3) % max_chunk)});
  }
  return plan;
}

class CFileTest : public ::testing::Test {
 protected:
  // A file holding bytes, opened with a window of `window` bytes (none when 0).
  std::string MakeFile(const std::string &name, const std::string &bytes) {
    std::string path = dir_ / name;
    WriteBytesToPath(path, bytes);
    return path;
  }
  static void Open(CFile *f, const std::string &path, int window, const char *mode = "rb") {
    if (window > 0) {
      ASSERT_EQ(f->SetBufSize(window), 1);
    }
    ASSERT_EQ(f->OpenFile(path.c_str(), mode), 1);
  }
  TempDir dir_;
};

TEST_F(CFileTest, WindowedReadsMatchPlainReads) {
  const std::string bytes = PatternBytes(kFileLen);
  const std::string path = MakeFile("data.bin", bytes);
  struct Case {
    const char *plan_name;
    int window;
    std::vector<ReadStep> plan;
  } cases[] = {
      {"forward by 1", 4096, ForwardPlan(kFileLen, 1)},
      {"forward by 3, window 7", 7, ForwardPlan(kFileLen, 3)},
      {"forward by 100, window 64", 64, ForwardPlan(kFileLen, 100)},
      {"backward by 1, window 16", 16, BackwardPlan(kFileLen, 1)},
      {"backward by 5, window 7", 7, BackwardPlan(kFileLen, 5)},
      {"backward by 333, window 1000", 1000, BackwardPlan(kFileLen, 333)},
      {"jumps, window 1", 1, JumpPlan(kFileLen, 4)},
      {"jumps, window 16", 16, JumpPlan(kFileLen, 40)},
      {"jumps, window larger than the file", 20000, JumpPlan(kFileLen, 3000)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.plan_name);
    CFile windowed, plain;
    Open(&windowed, path, c.window);
    Open(&plain, path, 0);
    ASSERT_TRUE(windowed.HasBuffer());
    for (const ReadStep &step : c.plan) {
      SCOPED_TRACE("read " + std::to_string(step.n) + " at " + std::to_string(step.pos));
      std::string got_w(static_cast<size_t>(step.n), '\0'), got_p = got_w;
      windowed.Seek(step.pos);
      plain.Seek(step.pos);
      int64_t from = windowed.GetOffset();
      int nw = windowed.Read(&got_w[0], step.n);
      int np = plain.Read(&got_p[0], step.n);
      ASSERT_EQ(nw, np);
      ASSERT_EQ(windowed.GetOffset(), plain.GetOffset());
      ASSERT_EQ(got_w.substr(0, nw), bytes.substr(static_cast<size_t>(from), nw));
      ASSERT_EQ(got_p.substr(0, np), got_w.substr(0, nw));
    }
  }
}

// Where the window lies after a sequence of reads: it is filled from 0 at open, kept on a
// hit, started at a forward miss and ended at the end of a backward miss.
TEST_F(CFileTest, WindowIsPlacedInTheDirectionOfTravel) {
  const std::string path = MakeFile("data.bin", PatternBytes(kFileLen));
  const int w = 100;
  struct Case {
    const char *name;
    std::vector<ReadStep> reads;
    int64_t buf_start;
    int buf_len;
  } cases[] = {
      {"filled from 0 at open", {}, 0, w},
      {"a hit keeps the window", {{10, 20}, {0, 100}}, 0, w},
      {"forward miss at the window's end", {{100, 1}}, 100, w},
      {"range straddling the end starts the window at the range", {{90, 20}}, 90, w},
      {"read larger than the window is a miss", {{20, 150}}, 20, w},
      {"one byte before the window ends it after that byte", {{500, 1}, {499, 1}}, 400, w},
      {"backward range ends the window at its end", {{500, 1}, {450, 60}}, 410, w},
      {"backward near the start clamps at 0", {{50, 1}, {10, 1}}, 0, w},
      {"near the end the window is short", {{9950, 1}}, 9950, 50},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CFile f;
    Open(&f, path, w);
    char buf[200];
    for (const ReadStep &r : c.reads) {
      f.Seek(r.pos);
      ASSERT_EQ(f.Read(buf, r.n), r.n);
    }
    EXPECT_EQ(f.buf_start, c.buf_start);
    EXPECT_EQ(f.buf_len, c.buf_len);
  }
}

// Byte-by-byte reads through a 4096-byte window over 10,000 bytes refill it only when a
// byte lies outside it: forwards each window starts at the missed byte, backwards each
// ends just after it (the first backward read, with the window still at 0, is a forward
// miss; the last window is clamped at 0).
TEST_F(CFileTest, ByteByByteReadsRefillOnlyAtTheWindowEdges) {
  const std::string bytes = PatternBytes(kFileLen);
  const std::string path = MakeFile("data.bin", bytes);
  const int w = 4096;
  struct Case {
    const char *name;
    std::vector<ReadStep> plan;
    std::vector<int64_t> windows;  // buf_start after open and after every refill
  } cases[] = {
      {"forwards", ForwardPlan(kFileLen - 1, 1), {0, w, 2 * w}},
      {"backwards", BackwardPlan(kFileLen, 1), {0, kFileLen - 1, kFileLen - w - 1,
                                                kFileLen - 2 * w - 1, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CFile f;
    Open(&f, path, w);
    std::vector<int64_t> windows{f.buf_start};
    for (const ReadStep &step : c.plan) {
      if (step.pos < 0) continue;
      char ch;
      f.Seek(step.pos);
      ASSERT_EQ(f.Read(&ch, 1), 1);
      ASSERT_EQ(ch, bytes[static_cast<size_t>(step.pos)]);
      if (f.buf_start != windows.back()) windows.push_back(f.buf_start);
    }
    EXPECT_EQ(windows, c.windows);
  }
}

// A hit is served from memory: the file is changed behind the stream's back, and only a
// read that lies wholly inside the window still sees the old bytes. A range partly
// outside the window is read from the file as a whole.
TEST_F(CFileTest, OnlyWholeRangesInsideTheWindowAreHits) {
  const std::string old_bytes = PatternBytes(64);
  std::string new_bytes = old_bytes;
  for (char &ch : new_bytes) ch = static_cast<char>(~ch);
  const std::string path = MakeFile("data.bin", old_bytes);
  struct Case {
    int64_t pos;
    int n;
    bool hit;
  } cases[] = {{0, 16, true}, {5, 3, true}, {15, 1, true}, {10, 10, false}, {16, 4, false},
               {40, 24, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE("read " + std::to_string(c.n) + " at " + std::to_string(c.pos));
    WriteBytesToPath(path, old_bytes);
    CFile f;
    Open(&f, path, 16);
    WriteBytesToPath(path, new_bytes);
    std::string got(static_cast<size_t>(c.n), '\0');
    f.Seek(c.pos);
    ASSERT_EQ(f.Read(&got[0], c.n), c.n);
    EXPECT_EQ(got, (c.hit ? old_bytes : new_bytes).substr(static_cast<size_t>(c.pos), c.n));
    EXPECT_EQ(f.GetOffset(), c.pos + c.n);
  }
}

TEST_F(CFileTest, NonPositiveCountsMoveNothing) {
  const std::string path = MakeFile("data.bin", PatternBytes(50));
  for (int window : {0, 16}) {
    SCOPED_TRACE(window);
    CFile f;
    Open(&f, path, window, "rb+");
    f.Seek(20);
    char buf[4] = {1, 2, 3, 4};
    for (int n : {0, -1, -1000}) {
      EXPECT_EQ(f.Read(buf, n), 0);
      EXPECT_EQ(f.Write(buf, n), 0);
      EXPECT_EQ(f.GetOffset(), 20);
      EXPECT_EQ(f.GetSize(), 50);
    }
  }
  EXPECT_EQ(ReadBytesFromPath(path), PatternBytes(50));
}

// Writes go to the file at the stream's own offset, raise the recorded length when they
// end at or past it, and later reads, windowed or not, see the written bytes.
TEST_F(CFileTest, WritesMatchAModelOfTheFile) {
  std::string model = PatternBytes(300);
  const std::string path = MakeFile("data.bin", model);
  struct Case {
    int window;
  } cases[] = {{0}, {7}, {64}, {1000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.window);
    model = PatternBytes(300);
    WriteBytesToPath(path, model);
    CFile f;
    Open(&f, path, c.window, "rb+");
    uint32_t x = 7;
    for (int i = 0; i < 400; i++) {
      x = x * 1664525u + 1013904223u;
      int64_t pos = (x >> 8) % (model.size() + 10);
      int n = 1 + static_cast<int>((x >> 4) % 30);
      f.Seek(static_cast<int64_t>(pos));
      int64_t at = f.GetOffset();
      std::string got(static_cast<size_t>(n), '\0');
      if ((x >> 20) & 1) {
        std::string text = PatternBytes(static_cast<size_t>(n) + i).substr(i);
        ASSERT_EQ(f.Write(text.data(), n), n);
        if (static_cast<int64_t>(model.size()) < at + n) model.resize(static_cast<size_t>(at + n));
        model.replace(static_cast<size_t>(at), n, text);
        ASSERT_EQ(f.GetOffset(), at + n);
      } else {
        int got_n = f.Read(&got[0], n);
        ASSERT_EQ(got.substr(0, got_n), model.substr(static_cast<size_t>(at), n));
      }
      ASSERT_EQ(f.GetSize(), static_cast<int64_t>(model.size()));
    }
    EXPECT_EQ(StreamBytes(&f), model);
    f.CloseFile();
    EXPECT_EQ(ReadBytesFromPath(path), model);
  }
}

TEST_F(CFileTest, SetSizeRecordsALengthAndKeepsTheFile) {
  const std::string bytes = PatternBytes(100);
  const std::string path = MakeFile("data.bin", bytes);
  CFile f;
  Open(&f, path, 64);
  f.Seek(30);
  EXPECT_EQ(f.SetSize(40), 1);
  EXPECT_EQ(f.GetOffset(), 0);
  EXPECT_EQ(f.GetSize(), 40);
  EXPECT_EQ(f.GetMaxSize(), 40);
  EXPECT_EQ(f.Seek(80), 40);
  EXPECT_EQ(f.Seek(-3), 0);
  // A negative length is no length: refused, nothing changes.
  f.Seek(5);
  EXPECT_EQ(f.SetSize(-5), 0);
  EXPECT_EQ(f.GetSize(), 40);
  EXPECT_EQ(f.GetOffset(), 5);
  // A hit inside the window moves the offset only up to the recorded length.
  char buf[20];
  f.Seek(30);
  EXPECT_EQ(f.Read(buf, 20), 10);
  EXPECT_EQ(std::string(buf, 20), bytes.substr(30, 20));
  EXPECT_EQ(f.GetOffset(), 40);
  // Without a window the system read goes on past the recorded length.
  CFile plain;
  Open(&plain, path, 0);
  ASSERT_EQ(plain.SetSize(40), 1);
  plain.Seek(30);
  EXPECT_EQ(plain.Read(buf, 20), 20);
  EXPECT_EQ(std::string(buf, 20), bytes.substr(30, 20));
  EXPECT_EQ(plain.GetOffset(), 50);
  EXPECT_EQ(f.AddBlock(100), 1);
  EXPECT_EQ(f.GetSize(), 40);
  EXPECT_EQ(ReadBytesFromPath(path), bytes);
  // The length is refreshed only on request.
  WriteBytesToPath(path, bytes + bytes);
  EXPECT_EQ(f.GetSize(), 40);
  EXPECT_EQ(f.GetSizeReal(), 200);
  EXPECT_EQ(f.GetSize(), 200);
}

TEST_F(CFileTest, OpenCloseAndBufferLifecycle) {
  const std::string path = MakeFile("data.bin", PatternBytes(30));
  LogCapture log;
  CFile f;
  EXPECT_EQ(f.SetBufSize(0), 0);
  EXPECT_TRUE(log.HasAssertion("n > 0"));
  EXPECT_FALSE(f.HasBuffer());

  EXPECT_EQ(f.OpenFile(nullptr, "rb"), 0);
  EXPECT_EQ(f.OpenFile(path.c_str(), nullptr), 0);
  EXPECT_TRUE(log.HasAssertion("path && mode"));

  // A path that cannot be opened: no log line, and a prepared buffer is kept.
  ASSERT_EQ(f.SetBufSize(8), 1);
  log.clear();
  EXPECT_EQ(f.OpenFile((dir_ / "missing").c_str(), "rb"), 0);
  EXPECT_EQ(log.str(), "");
  EXPECT_FALSE(f.IsOpened());
  EXPECT_TRUE(f.HasBuffer());
  // Nor can a directory, although the system opens it for reading.
  EXPECT_EQ(f.OpenFile(dir_.path().c_str(), "rb"), 0);
  EXPECT_EQ(log.str(), "");
  EXPECT_FALSE(f.IsOpened());
  EXPECT_EQ(f.GetSize(), 0);
  EXPECT_TRUE(f.HasBuffer());

  ASSERT_EQ(f.OpenFile(path.c_str(), "rb"), 1);
  EXPECT_TRUE(f.IsOpened());
  EXPECT_EQ(f.GetSize(), 30);
  EXPECT_EQ(f.buf_start, 0);
  EXPECT_EQ(f.buf_len, 8);
  // A second open and a resize of the buffer are refused while open; both leave it working.
  EXPECT_EQ(f.OpenFile(path.c_str(), "rb"), 0);
  EXPECT_TRUE(log.HasAssertion("!crt_is_file_handle(this->fp)"));
  EXPECT_EQ(f.SetBufSize(64), 0);
  EXPECT_TRUE(log.HasAssertion("!IsOpened()"));
  EXPECT_EQ(f.buf_size, 8);
  EXPECT_EQ(StreamBytes(&f), PatternBytes(30));

  int fd = f.fp;
  EXPECT_EQ(f.CloseFile(), 1);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the handle is closed";
  EXPECT_EQ(f.fp, -1);
  EXPECT_EQ(f.file_buf, nullptr);
  EXPECT_EQ(f.buf_start, -1);
  EXPECT_EQ(f.GetSize(), 0);
  EXPECT_EQ(f.CloseFile(), 1);
  ASSERT_EQ(f.OpenFile(path.c_str(), "rb"), 1);
  EXPECT_FALSE(f.HasBuffer());
  EXPECT_EQ(f.GetOffset(), 0);
  EXPECT_EQ(f.GetFileName(), nullptr);

  EXPECT_EQ(CFile::FindFile(path.c_str()), 1);
  EXPECT_EQ(CFile::FindFile((dir_ / "missing").c_str()), 0);
  EXPECT_EQ(CFile::FindFile(dir_.path().c_str()), 1);  // it opens for reading
}

TEST_F(CFileTest, RefusedBufferLeavesAWorkingUnbufferedStream) {
  const std::string path = MakeFile("data.bin", PatternBytes(40));
  LogCapture log;
  CFile f;
  {
    RefuseHeapAfter refuse(0);
    EXPECT_EQ(f.SetBufSize(16), 1);
  }
  EXPECT_TRUE(log.HasAssertion("this->file_buf"));
  EXPECT_FALSE(f.HasBuffer());
  EXPECT_EQ(f.BufferBlock(0), 0);
  ASSERT_EQ(f.OpenFile(path.c_str(), "rb"), 1);
  EXPECT_EQ(StreamBytes(&f), PatternBytes(40));
}

// A handle whose reads fail (open for writing only): Read reports 0 and the offset stays;
// the window serves nothing afterwards.
TEST_F(CFileTest, FailedSystemReadsMoveNothing) {
  const std::string path = MakeFile("data.bin", PatternBytes(200));
  for (int window : {0, 16}) {
    SCOPED_TRACE(window);
    CFile f;
    if (window > 0) {
      ASSERT_EQ(f.SetBufSize(window), 1);
    }
    f.fp = open(path.c_str(), O_WRONLY);  // closed by the stream
    ASSERT_GE(f.fp, 0);
    f.SetSize(100);
    f.Seek(10);
    char buf[8];
    EXPECT_EQ(f.Read(buf, 8), 0);
    EXPECT_EQ(f.GetOffset(), 10);
    if (window) {
      EXPECT_EQ(f.buf_len, 0);
      EXPECT_EQ(f.buf_start, -1);
    }
  }
}

}  // namespace
