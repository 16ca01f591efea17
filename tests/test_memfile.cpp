// CMemFile: page geometry, growth and its limit, refused pages, and bytes across pages.
#include <gtest/gtest.h>

#include <string>

#include "common/memfile.h"
#include "stream_factories.h"
#include "testutil.h"

namespace {

TEST(CMemFileTest, InitChecksTheGeometry) {
  const char *kNotPow2 = "error page size, must be pow of 2.";
  struct Case {
    int page_size, max_pages;
    int ok;
    int shift;
    const char *log;  // a message the log must hold; null for none
    bool assertion;
  } cases[] = {
      {32, 10, 1, 5, nullptr, false},
      {4096, 4, 1, 12, nullptr, false},
      {1 << 30, 1, 1, 30, nullptr, false},
      {100, 10, 0, 0, kNotPow2, false},
      {16, 10, 0, 0, kNotPow2, false},
      {0, 10, 0, 0, kNotPow2, false},
      {-64, 10, 0, 0, kNotPow2, false},
      {4096, 0, 0, 0, "max_pages > 0", true},
      {4096, -3, 0, 0, "max_pages > 0", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.page_size) + " x " + std::to_string(c.max_pages));
    LogCapture log;
    CMemFile m;
    EXPECT_EQ(m.Init(c.page_size, c.max_pages), c.ok);
    if (!c.log) {
      EXPECT_EQ(log.str(), "");
    } else if (c.assertion) {
      EXPECT_TRUE(log.HasAssertion(c.log)) << log.str();
    } else {
      EXPECT_NE(log.str().find(std::string("):") + c.log + "\r\n"), std::string::npos)
          << log.str();
    }
    EXPECT_EQ(m.mPageShift, c.shift);
    EXPECT_EQ(m.mBase, nullptr) << "Init allocates nothing";
    if (c.ok) {
      EXPECT_EQ(m.mPageMask, c.page_size - 1);
      EXPECT_EQ(m.GetMaxSize(), static_cast<int64_t>(c.page_size) * c.max_pages);
    } else {
      EXPECT_EQ(m.mPageMask, -1);
      EXPECT_EQ(m.GetMaxSize(), 0);
      // An unset stream takes no bytes.
      EXPECT_EQ(m.Write("abc", 3), 0);
      EXPECT_EQ(m.GetSize(), 0);
    }
  }
}

TEST(CMemFileTest, DefaultGeometry) {
  CMemFile m;
  ASSERT_EQ(m.Init(), 1);
  EXPECT_EQ(m.mPageSize, 65536);
  EXPECT_EQ(m.mMaxPages, 1024);
  EXPECT_EQ(m.GetMaxSize(), 67108864);
}

// The most a stream can hold is a 32-bit size, even where pages times slots is more.
TEST(CMemFileTest, MaxSizeStaysWithinTheSizeLimit) {
  CMemFile m;
  ASSERT_EQ(m.Init(1 << 30, 4), 1);
  EXPECT_EQ(m.GetMaxSize(), INT32_MAX);
  EXPECT_EQ(m.SetSize(int64_t{1} << 32), 0);
  EXPECT_EQ(m.GetSize(), 0);
}

// Growth keeps a page for the byte one past the end; at most max_pages - 1 pages exist,
// and a write that would need more stores what the pages hold and reports exactly that.
TEST(CMemFileTest, GrowthAndThePageLimit) {
  const int kPage = 4096;
  struct Case {
    const char *name;
    int64_t write_at;
    int write_len;
    int stored;
    int pages;
    bool limit_hit;
  } cases[] = {
      {"8191 bytes take 2 pages", 0, 8191, 8191, 2, false},
      {"a size of 8192 takes a third", 0, 8192, 8192, 3, false},
      {"12287 bytes fit 3 pages", 0, 12287, 12287, 3, false},
      {"12288 needs a fourth page", 0, 12288, 12287, 3, true},
      {"a long write past the limit", 0, 20000, 12287, 3, true},
      {"a write starting at the end of full pages", 12287, 10, 0, 3, true},
  };
  const std::string bytes = PatternBytes(20000);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    CMemFile m;
    ASSERT_EQ(m.Init(kPage, 4), 1);
    if (c.write_at > 0) {
      ASSERT_EQ(m.Write(bytes.data(), static_cast<int>(c.write_at)), c.write_at);
      log.clear();
    }
    EXPECT_EQ(m.Write(bytes.data() + c.write_at, c.write_len), c.stored);
    EXPECT_EQ(m.mPages, c.pages);
    EXPECT_EQ(m.GetSize(), c.write_at + c.stored);
    EXPECT_EQ(m.GetOffset(), c.write_at + c.stored);
    EXPECT_EQ(log.str().find("CMemFile: Too many pages!\r\n") != std::string::npos, c.limit_hit);
    EXPECT_EQ(StreamBytes(&m), bytes.substr(0, static_cast<size_t>(c.write_at + c.stored)));
  }
}

TEST(CMemFileTest, AddBlockAndSetSizeKeepThePagesWholeTheSize) {
  LogCapture log;
  CMemFile m;
  ASSERT_EQ(m.Init(4096, 4), 1);
  EXPECT_EQ(m.AddBlock(5000), 1);
  EXPECT_EQ(m.mPages, 2);
  EXPECT_EQ(m.GetOffset(), 0);
  // Past the limit: the size stops at what the pages hold.
  EXPECT_EQ(m.AddBlock(100000), 0);
  EXPECT_EQ(m.GetSize(), 12287);
  // Shrinking frees nothing; below zero is zero.
  EXPECT_EQ(m.AddBlock(-12000), 1);
  EXPECT_EQ(m.GetSize(), 287);
  EXPECT_EQ(m.AddBlock(-1000), 1);
  EXPECT_EQ(m.GetSize(), 0);
  EXPECT_EQ(m.mPages, 3);

  // Lengths up to the bytes of the 3 pages need no new page; above them the fourth page
  // is refused, and above GetMaxSize() nothing is tried.
  struct Case {
    int64_t n;
    int ok;
    int64_t size;
  } cases[] = {{-1, 0, 0},    {16385, 0, 0},     {12289, 0, 0}, {12288, 1, 12288},
               {100, 1, 100}, {12287, 1, 12287}, {0, 1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    m.Seek(m.GetSize());
    int64_t before = m.GetSize();
    EXPECT_EQ(m.SetSize(c.n), c.ok);
    EXPECT_EQ(m.GetSize(), c.ok ? c.size : before);
    EXPECT_EQ(m.mPages, 3);
    if (c.ok) {
      EXPECT_EQ(m.GetOffset(), 0);
    }
  }
}

// A size that fills its pages exactly (set by SetSize) is kept when growth past it is
// refused: nothing is given up and nothing is stored beyond the pages.
TEST(CMemFileTest, RefusedGrowthKeepsASizeThatFillsThePages) {
  const std::string bytes = PatternBytes(12288);
  LogCapture log;
  CMemFile m;
  ASSERT_EQ(m.Init(4096, 4), 1);
  ASSERT_EQ(m.Write(bytes.data(), 12287), 12287);
  ASSERT_EQ(m.SetSize(12288), 1);
  m.Seek(12287);
  ASSERT_EQ(m.Write(bytes.data() + 12287, 1), 1);
  EXPECT_EQ(m.GetSize(), 12288);
  struct Case {
    const char *name;
    int64_t add;
  } cases[] = {{"AddBlock(0)", 0}, {"AddBlock(1)", 1}, {"AddBlock past the maximum", 100000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    EXPECT_EQ(m.AddBlock(c.add), 0);
    EXPECT_NE(log.str().find("CMemFile: Too many pages!"), std::string::npos);
    EXPECT_EQ(m.GetSize(), 12288);
  }
  EXPECT_EQ(m.Seek(12288), 12288);
  EXPECT_EQ(m.Write("z", 1), 0);
  EXPECT_EQ(m.GetSize(), 12288);
  EXPECT_EQ(m.mPages, 3);
  EXPECT_EQ(StreamBytes(&m), bytes);
}

// Growth keeps a page for byte index size itself, so even an empty stream grown by 0
// gets its first page.
TEST(CMemFileTest, AddBlockAllocatesThePageForTheByteAtTheEnd) {
  struct Case {
    int64_t add;
    int pages;
  } cases[] = {{0, 1}, {63, 1}, {64, 2}, {128, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.add);
    CMemFile m;
    ASSERT_EQ(m.Init(64, 10), 1);
    EXPECT_EQ(m.AddBlock(c.add), 1);
    EXPECT_EQ(m.mPages, c.pages);
    EXPECT_EQ(m.GetSize(), c.add);
  }
}

TEST(CMemFileTest, SetSizeAddsThePagesALengthNeeds) {
  CMemFile m;
  ASSERT_EQ(m.Init(64, 100), 1);
  ASSERT_EQ(m.SetSize(1000), 1);
  EXPECT_EQ(m.mPages, 16);
  // Every byte of the new size can be written and read back.
  const std::string bytes = PatternBytes(1000);
  EXPECT_EQ(m.Write(bytes.data(), 1000), 1000);
  EXPECT_EQ(m.GetSize(), 1000);
  EXPECT_EQ(StreamBytes(&m), bytes);
}

// Refused heap requests: the index, then a page. The size never passes what the pages
// hold, Write reports what it stored, and the stored bytes read back intact.
TEST(CMemFileTest, RefusedPagesStopTheWriteAtThePages) {
  const std::string bytes = PatternBytes(1000);
  struct Case {
    int allowed;  // requests let through: the index, then pages
    const char *assertion;
    int stored;
  } cases[] = {
      {0, "this->mBase", 0},
      {1, "this->mBase[this->mPages]", 0},
      {2, "this->mBase[this->mPages]", 63},
      {4, "this->mBase[this->mPages]", 191},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.allowed);
    LogCapture log;
    CMemFile m;
    ASSERT_EQ(m.Init(64, 100), 1);
    int wrote;
    {
      RefuseHeapAfter refuse(c.allowed);
      wrote = m.Write(bytes.data(), 1000);
    }
    EXPECT_TRUE(log.HasAssertion(c.assertion)) << log.str();
    EXPECT_EQ(wrote, c.stored);
    EXPECT_EQ(m.GetSize(), c.stored);
    EXPECT_EQ(m.GetOffset(), c.stored);
    EXPECT_EQ(m.mPages, c.allowed > 0 ? c.allowed - 1 : 0);
    EXPECT_EQ(StreamBytes(&m), bytes.substr(0, static_cast<size_t>(c.stored)));
    // Once memory is back the stream grows on from where it stopped.
    EXPECT_EQ(m.Write(bytes.data() + wrote, 1000 - wrote), 1000 - wrote);
    EXPECT_EQ(StreamBytes(&m), bytes);
  }
}

TEST(CMemFileTest, WriteAcrossAPageBoundary) {
  CMemFile m;
  ASSERT_EQ(m.Init(4096, 8), 1);
  const std::string head = PatternBytes(4090), tail = "0123456789";
  ASSERT_EQ(m.Write(head.data(), 4090), 4090);
  ASSERT_EQ(m.Write(tail.data(), 10), 10);
  EXPECT_EQ(std::string(m.mBase[0] + 4090, 6), "012345");
  EXPECT_EQ(std::string(m.mBase[1], 4), "6789");
  char back[10];
  m.Seek(4090);
  ASSERT_EQ(m.Read(back, 10), 10);
  EXPECT_EQ(std::string(back, 10), tail);
}

// Random writes, reads and shrinks against a string model, for several page sizes.
TEST(CMemFileTest, MatchesAModelAcrossPageSizes) {
  for (int page : {32, 64, 4096}) {
    SCOPED_TRACE(page);
    CMemFile m;
    ASSERT_EQ(m.Init(page, 4000), 1);
    std::string model;
    uint32_t x = 5;
    for (int i = 0; i < 3000; i++) {
      x = x * 1664525u + 1013904223u;
      int op = (x >> 28) % 8;
      int64_t pos = model.empty() ? 0 : (x >> 4) % (model.size() + 1);
      int n = 1 + static_cast<int>((x >> 10) % (3 * page));
      m.Seek(pos);
      if (op == 0) {
        int64_t len = pos / 2;
        ASSERT_EQ(m.SetSize(len), 1);
        model.resize(static_cast<size_t>(len));
      } else if (op < 5) {
        std::string text = PatternBytes(static_cast<size_t>(n + i)).substr(i);
        ASSERT_EQ(m.Write(text.data(), n), n);
        if (model.size() < static_cast<size_t>(pos + n)) model.resize(static_cast<size_t>(pos + n));
        model.replace(static_cast<size_t>(pos), n, text);
        ASSERT_EQ(m.GetOffset(), pos + n);
      } else {
        std::string got(static_cast<size_t>(n), '\0');
        int r = m.Read(&got[0], n);
        ASSERT_EQ(got.substr(0, r), model.substr(static_cast<size_t>(pos), n));
      }
      ASSERT_EQ(m.GetSize(), static_cast<int64_t>(model.size()));
    }
    EXPECT_EQ(StreamBytes(&m), model);
  }
}

// Pages are kept when the stream shrinks: rewriting the same length allocates nothing.
TEST(CMemFileTest, ShrinkingKeepsPagesForReuse) {
  TraceCapture trace;
  CMemFile m;
  ASSERT_EQ(m.Init(256, 64), 1);
  const std::string bytes = PatternBytes(5000);
  ASSERT_EQ(m.Write(bytes.data(), 5000), 5000);
  int pages = m.mPages;
  int page_allocs = trace.Allocs("char");
  EXPECT_EQ(page_allocs, pages);
  EXPECT_EQ(trace.Allocs("char *"), 1);
  ASSERT_EQ(m.SetSize(0), 1);
  EXPECT_EQ(m.mPages, pages);
  ASSERT_EQ(m.Write(bytes.data(), 5000), 5000);
  EXPECT_EQ(trace.Allocs("char"), page_allocs);
  EXPECT_EQ(StreamBytes(&m), bytes);
  m.Destroy();
  EXPECT_EQ(trace.Frees(), pages + 1);
  EXPECT_EQ(m.GetSize(), 0);
  EXPECT_EQ(m.GetMaxSize(), 0);
  EXPECT_EQ(m.mBase, nullptr);
}

}  // namespace
