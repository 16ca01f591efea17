// CFile: the stream over an operating-system file with an optional read window.
#include "common/file.h"
#include "common/filebase_internal.h"

CFile::CFile() { InitBasic(); }

CFile::~CFile() { CloseFile(); }

int CFile::InitBasic() {
  fp = -1;
  file_buf = nullptr;
  buf_len = 0;
  buf_size = 0;
  offset = 0;
  size = 0;
  buf_start = -1;
  return 1;
}

int CFile::Init() { return InitBasic(); }

int CFile::Destroy() {
  CloseFile();
  return 1;
}

int CFile::OpenFile(const char *path, const char *mode) {
  ASSERT_RET(!crt_is_file_handle(this->fp), 0);
  ASSERT_RET(path && mode, 0);
  fp = crt_fopen(path, mode);
  // A directory opens for reading, but as no stream of bytes: refused as a missing file.
  if (crt_is_file_handle(fp) && crt_is_dir_handle(fp)) {
    crt_fclose(fp);
    fp = -1;
  }
  if (!crt_is_file_handle(fp)) {
    fp = -1;
    return 0;
  }
  GetSizeReal();
  BufferBlock(0);
  return 1;
}

int CFile::CloseFile() {
  if (crt_is_file_handle(fp)) crt_fclose(fp);
  TRACED_FREE(file_buf);
  return InitBasic();
}

int CFile::IsOpened() { return crt_is_file_handle(fp) ? 1 : 0; }

int CFile::FindFile(const char *path) {
  int h = crt_fopen(path, "rb");
  if (!crt_is_file_handle(h)) return 0;
  crt_fclose(h);
  return 1;
}

int CFile::HasBuffer() { return file_buf != nullptr; }

int CFile::SetBufSize(int n) {
  ASSERT_RET(!IsOpened(), 0);
  ASSERT_RET(n > 0, 0);
  TRACED_FREE(file_buf);
  TRACED_MALLOC(this->file_buf, char, n, "char");
  buf_size = n;
  buf_start = -1;
  buf_len = 0;
  return 1;
}

int CFile::BufferBlock(int64_t pos) {
  if (!file_buf) return 0;
  if (pos < 0) pos = 0;
  if (buf_start == pos) return 1;
  int got = -1;
  if (crt_fseek(fp, pos, 0) >= 0) got = crt_fread(fp, file_buf, buf_size);
  if (got < 0) {
    // A failed fill serves no read.
    buf_start = -1;
    buf_len = 0;
    return 0;
  }
  buf_len = got;
  buf_start = pos;
  return 1;
}

// The window holds the n bytes at pos (none is held while buf_start is -1: buf_len is 0).
static bool Holds(const CFile *f, int64_t pos, int n) {
  return f->buf_start <= pos && pos + n <= f->buf_start + f->buf_len;
}

int CFile::PlaceWindow(int64_t pos, int n) {
  if (!file_buf) return 0;
  if (Holds(this, pos, n)) return 1;
  return BufferBlock(pos < buf_start ? pos + n - buf_size : pos);
}

int64_t CFile::GetSizeReal() {
  int64_t here = crt_ftell(fp);
  crt_fseek(fp, 0, 2);
  int64_t len = crt_ftell(fp);
  crt_fseek(fp, here, 0);
  size = len < 0 ? 0 : len;
  return size;
}

int64_t CFile::GetOffset() { return offset; }

int64_t CFile::GetSize() { return size; }

int64_t CFile::GetMaxSize() { return GetSize(); }

int CFile::SetSize(int64_t n) {
  if (n < 0) return 0;
  size = n;
  offset = 0;
  return 1;
}

int CFile::AddBlock(int64_t) { return 1; }

int64_t CFile::Seek(int64_t off) {
  offset = filebase_clamp_offset(off, GetSize());
  return offset;
}

int CFile::Read(void *buf, int n) {
  if (n <= 0) return 0;
  ASSERT_RET(buf, 0);
  int64_t p = offset;
  if (file_buf && Holds(this, p, n)) {
    crt_memcpy(buf, file_buf + (p - buf_start), n);
    return static_cast<int>(Seek(p + n) - p);
  }
  int got = 0;
  if (crt_fseek(fp, p, 0) >= 0) got = crt_fread(fp, buf, n);
  if (got > 0) offset += got;
  PlaceWindow(p, n);  // for the next read
  return static_cast<int>(offset - p);
}

int CFile::Write(const void *buf, int n) {
  if (n <= 0) return 0;
  ASSERT_RET(buf, 0);
  int64_t p = offset;
  int put = 0;
  if (crt_fseek(fp, p, 0) >= 0) put = crt_fwrite(fp, buf, n);
  if (put <= 0) return 0;
  offset += put;
  if (offset >= size) size = offset;
  // Keep the window a true copy of the file: the written bytes that fall inside it.
  if (file_buf) {
    int64_t from = p > buf_start ? p : buf_start;
    int64_t to = offset < buf_start + buf_len ? offset : buf_start + buf_len;
    if (from < to) {
      crt_memcpy(file_buf + (from - buf_start), static_cast<const char *>(buf) + (from - p),
                 static_cast<int>(to - from));
    }
  }
  return put;
}
