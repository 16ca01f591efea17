// CMemFile: a stream in power-of-two pages that are added, never moved, as it grows.
#include "common/memfile.h"

#include "common/misc.h"
#include "common/filebase_internal.h"

// Sizes and offsets are 32-bit: nothing grows past this.
static const int64_t kMemFileLimit = 0x7fffffff;

CMemFile::CMemFile() { InitBasic(); }

CMemFile::~CMemFile() { Destroy(); }

int CMemFile::InitBasic() {
  mSize = 0;
  mPages = 0;
  mOffset = 0;
  mMaxPages = 0;
  mBase = nullptr;
  mPageSize = 0;
  mPageMask = -1;
  mPageShift = 0;
  return 1;
}

int CMemFile::Init(int page_size, int max_pages) {
  InitBasic();
  CFileBase::Init();
  ASSERT_RET(max_pages > 0, 0);
  mMaxPages = max_pages;
  mPageSize = page_size;
  if (!InitShift()) {
    InitBasic();
    return 0;
  }
  return 1;
}

int CMemFile::Init() { return Init(CMEMFILE_DEFAULT_PAGE_SIZE, CMEMFILE_DEFAULT_MAX_PAGES); }

int CMemFile::InitShift() {
  int s = find_shift(static_cast<uint32_t>(mPageSize));
  if (s < CMEMFILE_MIN_SHIFT || s > CMEMFILE_MAX_SHIFT) {
    LOCATED_MSG("error page size, must be pow of 2.");
    return 0;
  }
  mPageMask = mPageSize - 1;
  mPageShift = s;
  return 1;
}

int CMemFile::AddPage() {
  // The limit comes first so that a stream without geometry allocates no index.
  if (mPages >= mMaxPages - 1) {
    LOCATED_MSG("CMemFile: Too many pages!");
    return 0;
  }
  if (!mBase) {
    TRACED_MALLOC(this->mBase, char *, mMaxPages, "char *");
    if (!mBase) return 0;
    for (int i = 0; i < mMaxPages; i++) mBase[i] = nullptr;
  }
  TRACED_MALLOC(this->mBase[this->mPages], char, mPageSize, "char");
  if (!mBase[mPages]) return 0;
  mPages++;
  return 1;
}

int CMemFile::Destroy() {
  if (mBase) {
    for (int i = 0; i < mPages; i++) TRACED_FREE(mBase[i]);
    TRACED_FREE(mBase);
  }
  return InitBasic();
}

int64_t CMemFile::PageBytes() { return static_cast<int64_t>(mPages) << mPageShift; }

int CMemFile::AddPagesFor(int64_t n) {
  // Growth keeps a page for byte index n itself, one past the last byte.
  int64_t need = (n >> mPageShift) + 1;
  while (mPages < need) {
    if (!AddPage()) return 0;
  }
  return 1;
}

int64_t CMemFile::GetOffset() { return mOffset; }

int64_t CMemFile::GetSize() { return mSize; }

int64_t CMemFile::GetMaxSize() {
  int64_t max = static_cast<int64_t>(mMaxPages) * mPageSize;
  return max < kMemFileLimit ? max : kMemFileLimit;
}

int64_t CMemFile::Seek(int64_t off) {
  mOffset = static_cast<int>(filebase_clamp_offset(off, mSize));
  return mOffset;
}

int CMemFile::SetSize(int64_t n) {
  if (n < 0 || n > GetMaxSize()) return 0;
  // A length within the allocated pages needs no page; one above them gets its pages as
  // growth does, or is refused like one above the maximum.
  if (n > PageBytes() && !AddPagesFor(n)) return 0;
  mSize = static_cast<int>(n);
  mOffset = 0;
  return 1;
}

int CMemFile::AddBlock(int64_t n) {
  int64_t target = mSize + n;
  if (target < 0) target = 0;
  if (target > kMemFileLimit) target = kMemFileLimit;
  int ok = AddPagesFor(target);
  if (!ok) {
    // The size stops where growth would leave the allocated pages, one byte before their
    // end, and never gives up bytes the stream already holds.
    int64_t held = PageBytes() - 1;
    target = held > mSize ? held : mSize;
  }
  mSize = static_cast<int>(target);
  if (mOffset > mSize) mOffset = mSize;  // a shrink never leaves the offset past the end
  return ok;
}

char *CMemFile::PageAt(int64_t pos, int64_t *start, int64_t *end) {
  const int64_t page = pos >> mPageShift;
  *start = page << mPageShift;
  *end = *start + mPageSize < mSize ? *start + mPageSize : mSize;
  return mBase[page];
}

void CMemFile::PageWalk(char *read_into, const char *write_from, int n) {
  int done = 0;
  while (done < n) {
    const int64_t p = mOffset;
    int64_t start, end;
    char *at = PageAt(p, &start, &end) + (p - start);
    const int64_t rest = n - done;
    const int chunk = static_cast<int>(end > p + rest ? rest : end - p);
    if (read_into) {
      crt_memcpy(read_into + done, at, chunk);
    } else {
      crt_memcpy(at, write_from + done, chunk);
    }
    mOffset += chunk;
    done += chunk;
  }
}

int CMemFile::Read(void *buf, int n) {
  int64_t left = static_cast<int64_t>(mSize) - mOffset;
  if (n > left) n = static_cast<int>(left);
  if (n <= 0) return 0;
  ASSERT_RET(buf, 0);
  PageWalk(static_cast<char *>(buf), nullptr, n);
  return n;
}

int CMemFile::Write(const void *buf, int n) {
  if (n <= 0) return 0;
  ASSERT_RET(buf, 0);
  int64_t end = static_cast<int64_t>(mOffset) + n;
  if (end > mSize) AddBlock(end - mSize);
  // A stream that could not grow far enough stores only what its pages hold.
  int64_t room = static_cast<int64_t>(mSize) - mOffset;
  if (n > room) n = static_cast<int>(room);
  if (n <= 0) return 0;
  PageWalk(nullptr, static_cast<const char *>(buf), n);
  return n;
}

int CMemFile::Print() { return 1; }
