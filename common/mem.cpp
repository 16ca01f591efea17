// CMem: the memory-block stream and string type; its states, the eight stream operations,
// block management and the terminated views.
#include "common/mem.h"

#include <stdint.h>

#include "platform/crt_linux.h"
#include "platform/syslog.h"
#include "common/filebase_internal.h"

// The largest request whose block (request + 4 bytes) still fits the 32-bit capacity.
#define CMEM_MAX_REQUEST (INT32_MAX - CMEM_EXTRA_BYTES)

namespace {

// A single byte (Getc, Putc, a stream of the caller's own that passes its unit reads on to
// a CMem) is copied inline instead of paying the call into the platform's memcpy.
void CopyBytes(void *dst, const void *src, int n) {
  if (n == 1) {
    *static_cast<char *>(dst) = *static_cast<const char *>(src);
  } else {
    crt_memcpy(dst, src, n);
  }
}

}  // namespace

CMem::CMem() {
  CFileBase::Init();
  InitBasic();
}

CMem::CMem(const char *p) {
  CFileBase::Init();
  InitBasic();
  SetStr(p);
}

CMem::CMem(const wchar_t *p) {
  CFileBase::Init();
  InitBasic();
  SetStrW(p);
}

CMem::~CMem() { Destroy(); }

int CMem::InitBasic() {
  mBuf = nullptr;
  mSize = 0;
  mOffset = 0;
  mIsMalloc = false;
  mMaxSize = 0;
  mIsConst = true;
  return 1;
}

int CMem::Init() {
  CFileBase::Init();
  return InitBasic();
}

int CMem::Destroy() {
  if (!mBuf) return 0;
  if (mIsMalloc) TRACED_FREE(mBuf);
  CFileBase::Destroy();
  return InitBasic();
}

void CMem::Reset() {
  Destroy();
  CFileBase::Destroy();  // a name set on an Empty buffer is released too
  Init();
}

// ---- the stream operations ---------------------------------------------------------

int64_t CMem::GetOffset() { return mOffset; }

int64_t CMem::GetSize() { return mSize; }

int64_t CMem::GetMaxSize() { return mMaxSize; }

int64_t CMem::Seek(int64_t off) {
  mOffset = static_cast<int>(filebase_clamp_offset(off, mSize));
  return mOffset;
}

int CMem::SetSize(int64_t n) {
  if (n < 0 || n > mMaxSize) return 0;
  mSize = static_cast<int>(n);
  mOffset = 0;
  return 1;
}

int CMem::Read(void *buf, int n) {
  ASSERT_TEXT_RET(mBuf && buf, "this->mBuf && buf", 0);
  int count = n < mSize - mOffset ? n : mSize - mOffset;
  if (count <= 0) return 0;
  CopyBytes(buf, mBuf + mOffset, count);
  mOffset += count;
  return count;
}

int CMem::Write(const void *buf, int n) {
  ASSERT_TEXT_RET(!mIsConst, "!this->mIsConst", 0);
  ASSERT_TEXT_RET(mBuf && buf, "this->mBuf && buf", 0);
  int64_t end = static_cast<int64_t>(mOffset) + n;
  if (end > mSize) AddBlock(end - mSize);
  int count = n < mSize - mOffset ? n : mSize - mOffset;
  if (count <= 0) return 0;
  CopyBytes(mBuf + mOffset, buf, count);
  mOffset += count;
  return count;
}

int CMem::AddBlock(int64_t n) {
  if (!mBuf) {
    // Requests outside the int range are passed on as ones Malloc refuses.
    Malloc(n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<int>(n));
    return 1;
  }
  int64_t size = mSize + n;
  if (size < 0) size = 0;
  if (size > mMaxSize) size = mMaxSize;
  mSize = static_cast<int>(size);
  if (mOffset > mSize) mOffset = mSize;  // a shrink never leaves the offset past the end
  return 1;
}

// ---- buffer management ---------------------------------------------------------------

int CMem::Malloc(int asize) {
  int64_t total = static_cast<int64_t>(asize) + CMEM_EXTRA_BYTES;
  ASSERT_TEXT_RET(total > 0 && asize <= CMEM_MAX_REQUEST, "asize > 0", 0);
  ASSERT_TEXT_RET(mBuf == nullptr, "this->mBuf == __null", 0);
  TRACED_MALLOC(this->mBuf, char, total, "char");
  // A refused allocation leaves the buffer Empty, claiming no capacity.
  if (!mBuf) return 0;
  mMaxSize = static_cast<int>(total);
  mIsMalloc = true;
  mSize = 0;
  mOffset = 0;
  mIsConst = false;
  return 1;
}

int CMem::Realloc(int asize) {
  ASSERT_RET(asize >= 0, 0);
  int old = mOffset;
  CMem copy;
  if (!copy.Malloc(asize)) return 0;
  copy.WriteFile(this);
  if (mIsMalloc) TRACED_FREE(mBuf);
  mBuf = copy.mBuf;
  mMaxSize = copy.mMaxSize;
  if (asize < mSize) mSize = asize;
  mIsConst = false;
  mIsMalloc = true;
  copy.InitBasic();  // the block now belongs to this buffer
  Seek(old);
  return 1;
}

int CMem::SetRawBuf(void *p, int n, bool is_const) {
  ASSERT_TEXT_RET(mBuf == nullptr, "this->mBuf == __null", 0);
  ASSERT_RET(p && n >= 0, 0);
  mBuf = static_cast<char *>(p);
  mSize = n;
  mMaxSize = n;
  mOffset = 0;
  mIsMalloc = false;
  mIsConst = is_const;
  return 1;
}

int CMem::SetStr(const char *p) {
  ASSERT_RET(p, 0);
  ASSERT_TEXT_RET(mBuf == nullptr, "this->mBuf == __null", 0);
  return SetRawBuf(const_cast<char *>(p), static_cast<int>(crt_strlen(p)), true);
}

int CMem::SetStrW(const wchar_t *p) {
  ASSERT_RET(p, 0);
  ASSERT_TEXT_RET(mBuf == nullptr, "this->mBuf == __null", 0);
  return SetRawBuf(const_cast<wchar_t *>(p), crt_strlen_w(p) * FILEBASE_WCHAR_SIZE, true);
}

char *CMem::GetRawBuf() { return mBuf; }

bool CMem::IsMalloc() { return mIsMalloc; }

int CMem::Zero() {
  ASSERT_TEXT_RET(mBuf, "this->mBuf", 0);
  ASSERT_TEXT_RET(!mIsConst, "!this->mIsConst", 0);
  crt_memset(mBuf, 0, mMaxSize);
  return 1;
}

int CMem::Copy(CFileBase *file) {
  ASSERT_RET(file, 0);
  if (file == this) return 1;
  // A stream too large for one block is refused before this buffer gives up its own.
  int64_t size = file->GetSize();
  ASSERT_TEXT_RET(size <= CMEM_MAX_REQUEST, "size <= CMEM_MAX_REQUEST", 0);
  Reset();
  if (file->GetFileName()) SetFileName(file->GetFileName());
  SetUserData(file->GetUserData());
  if (size < 1) return 1;
  if (!Malloc(static_cast<int>(size))) return 0;
  WriteFile(file);
  return 1;
}

int CMem::Transfer(CMem *from) {
  ASSERT_RET(from, 0);
  if (from == this) return 1;
  Reset();
  mBuf = from->mBuf;
  mIsMalloc = from->mIsMalloc;
  mSize = from->mSize;
  mMaxSize = from->mMaxSize;
  mIsConst = from->mIsConst;
  mOffset = from->mOffset;
  from->InitBasic();
  return 1;
}

// ---- strings ---------------------------------------------------------------------------

char *CMem::CStr() {
  ASSERT_TEXT_RET(mBuf, "this->mBuf", nullptr);
  if (mIsConst) return mBuf;
  if (mSize >= 0 && mSize < mMaxSize) {
    mBuf[mSize] = 0;
  } else if (mMaxSize > 0) {
    mBuf[mMaxSize - 1] = 0;
  }
  return mBuf;
}

wchar_t *CMem::CStrW() {
  ASSERT_TEXT_RET(mBuf, "this->mBuf", nullptr);
  if (mIsConst) return reinterpret_cast<wchar_t *>(mBuf);
  int units = mSize / FILEBASE_WCHAR_SIZE;
  int capacity = mMaxSize / FILEBASE_WCHAR_SIZE;
  // Byte-wise: a borrowed block need not be aligned for wchar_t.
  if (units >= 0 && units < capacity) {
    crt_memset(mBuf + units * FILEBASE_WCHAR_SIZE, 0, FILEBASE_WCHAR_SIZE);
  } else if (capacity >= 1) {
    crt_memset(mBuf + (capacity - 1) * FILEBASE_WCHAR_SIZE, 0, FILEBASE_WCHAR_SIZE);
  }
  return reinterpret_cast<wchar_t *>(mBuf);
}

// With no block there is no view: the assertion of CStr is logged and the result is 0.
char CMem::C(int i) {
  char *view = CStr();
  return view ? view[i] : 0;
}

wchar_t CMem::CW(int i) {
  char *view = reinterpret_cast<char *>(CStrW());
  wchar_t c = 0;
  if (view) crt_memcpy(&c, view + i * FILEBASE_WCHAR_SIZE, FILEBASE_WCHAR_SIZE);
  return c;
}

int CMem::StrEqu(CMem *str, bool case_sensitive) {
  ASSERT_RET(str, 0);
  int len = static_cast<int>(str->StrLen());
  if (len != static_cast<int>(StrLen())) return 0;
  // Two empty texts are equal; an Empty buffer has no view to compare.
  if (len == 0) return 1;
  const char *a = str->CStr();
  const char *b = CStr();
  return (case_sensitive ? crt_strcmp(a, b) : crt_stricmp(a, b)) == 0 ? 1 : 0;
}

int CMem::Print(CFileBase *out) {
  ASSERT_RET(out, 0);
  if (mSize <= 0) return 1;
  out->FillBlock(static_cast<int64_t>(FILEBASE_INDENT_WIDTH) * out->GetLogLevel(), ' ');
  out->Puts(this);
  return 1;
}
