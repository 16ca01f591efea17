// CCombFile: a read-only concatenation of borrowed streams.
#include "common/combfile.h"
#include "common/filebase_internal.h"

CCombFile::CCombFile() { InitBasic(); }

CCombFile::~CCombFile() { Destroy(); }

int CCombFile::InitBasic() {
  mOffset = 0;
  mAllFiles = nullptr;
  mFileNum = 0;
  mMaxFileNum = 0;
  return 1;
}

int CCombFile::Init(int n) {
  InitBasic();
  CFileBase::Init();
  ASSERT_RET(n > 0, 0);
  TRACED_MALLOC(this->mAllFiles, CFileBase *, n, "CFileBase*");
  if (!mAllFiles) return 0;
  mMaxFileNum = n;
  return 1;
}

int CCombFile::AddFile(CFileBase *file) {
  ASSERT_RET(file, 0);
  ASSERT_TEXT_RET(mFileNum < mMaxFileNum, "this->mFileNum < this->mMaxFileNum", 0);
  mAllFiles[mFileNum++] = file;
  return 1;
}

int CCombFile::Clear() {
  mFileNum = 0;
  SetSize(0);
  return 1;
}

int CCombFile::Destroy() {
  TRACED_FREE(mAllFiles);
  CFileBase::Destroy();
  return InitBasic();
}

int CCombFile::InWhichFile(int64_t pos, int64_t *local) {
  ASSERT_RET(local, -1);
  if (pos < 0) return -1;  // before the first byte: no member holds it
  int64_t start = 0;
  for (int i = 0; i < mFileNum; i++) {
    int64_t end = start + mAllFiles[i]->GetSize();
    if (pos < end) {
      *local = pos - start;
      return i;
    }
    start = end;
  }
  return -1;
}

int64_t CCombFile::GetOffset() { return mOffset; }

int64_t CCombFile::GetSize() {
  int64_t total = 0;
  for (int i = 0; i < mFileNum; i++) total += mAllFiles[i]->GetSize();
  return total;
}

int64_t CCombFile::GetMaxSize() { return GetSize(); }

int64_t CCombFile::Seek(int64_t off) {
  mOffset = filebase_clamp_offset(off, GetSize());
  return mOffset;
}

int CCombFile::Read(void *buf, int n) {
  int64_t local = 0;
  int i = InWhichFile(mOffset, &local);
  if (i < 0) return 0;
  CFileBase *member = mAllFiles[i];
  // Never past the member's own size, even where its Read would go on (a CFile whose
  // recorded length was lowered): the next byte belongs to the next member.
  int64_t left = member->GetSize() - local;
  if (n > left) n = static_cast<int>(left);
  member->Seek(local);
  int got = member->Read(buf, n);
  if (got <= 0) return 0;
  mOffset += got;
  return got;
}

int CCombFile::Write(const void *, int) { return 0; }

int CCombFile::SetSize(int64_t) {
  mOffset = 0;
  return 1;
}

int CCombFile::AddBlock(int64_t) { return 1; }
