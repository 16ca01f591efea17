// Streams of every kind, each made holding given bytes at offset 0, so that operations
// every stream shares can be checked on all of them from one table of cases.
//   for (const StreamFactory &f : StreamFactories()) {
//     SCOPED_TRACE(f.name);
//     std::unique_ptr<CFileBase> s = f.make("abc");
//     ...
//   }
// Writable entries have room to grow by at least kStreamGrowRoom bytes. File-backed entries
// are read-only and remove their temporary file when destroyed.
#ifndef DAXBASE_TESTS_STREAM_FACTORIES_H
#define DAXBASE_TESTS_STREAM_FACTORIES_H

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/file.h"
#include "common/filebase.h"
#include "common/mem.h"
#include "common/memfile.h"

struct StreamFactory {
  const char *name;
  bool writable;
  std::function<std::unique_ptr<CFileBase>(const std::string &contents)> make;
};

// Room for growth of the writable streams.
constexpr int kStreamGrowRoom = 65536;
// Page size of the CMemFile entry: small, so that page boundaries are crossed often.
constexpr int kFactoryPageSize = 256;
// Read window of the "CFile+window" entry: small and odd, so that windows are crossed.
constexpr int kFactoryWindowSize = 7;

// n bytes that do not repeat with any small period, so a misplaced window or page shows.
inline std::string PatternBytes(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (size_t i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 23);
  }
  return s;
}

// Replaces the file at path with exactly these bytes.
inline void WriteBytesToPath(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The whole file at path.
inline std::string ReadBytesFromPath(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// While alive, the library's heap lets the first `allowed` requests through and refuses
// the rest.
class RefuseHeapAfter {
 public:
  explicit RefuseHeapAfter(int allowed) {
    Allowed() = allowed;
    crt_malloc_fail_hook = [](size_t) { return Allowed()-- > 0 ? 0 : 1; };
  }
  ~RefuseHeapAfter() { crt_malloc_fail_hook = nullptr; }

 private:
  static int &Allowed() {
    static int allowed = 0;
    return allowed;
  }
};

// A CFile over its own temporary file, which it deletes when destroyed.
class TempFileStream : public CFile {
 public:
  // Writes contents to a fresh temporary file and opens it read-only; a window of
  // window_size bytes when window_size > 0.
  TempFileStream(const std::string &contents, int window_size) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "daxbase-stream-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) return;
    close(fd);
    path_ = pattern;
    WriteBytesToPath(path_, contents);
    if (window_size > 0) SetBufSize(window_size);
    OpenFile(path_.c_str(), "rb");
  }
  ~TempFileStream() override {
    CloseFile();
    if (!path_.empty()) unlink(path_.c_str());
  }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

inline std::unique_ptr<CFileBase> MakeMemStream(const std::string &contents) {
  std::unique_ptr<CMem> m(new CMem());
  m->Malloc(static_cast<int>(contents.size()) + kStreamGrowRoom);
  m->Write(contents.data(), static_cast<int>(contents.size()));
  m->Seek(0);
  return m;
}

inline std::unique_ptr<CFileBase> MakeMemFileStream(const std::string &contents) {
  std::unique_ptr<CMemFile> m(new CMemFile());
  int pages = static_cast<int>((contents.size() + kStreamGrowRoom) / kFactoryPageSize) + 2;
  m->Init(kFactoryPageSize, pages);
  m->Write(contents.data(), static_cast<int>(contents.size()));
  m->Seek(0);
  return m;
}

inline std::vector<StreamFactory> StreamFactories() {
  return {
      {"CMem", true, MakeMemStream},
      {"CMemFile", true, MakeMemFileStream},
      {"CFile", false,
       [](const std::string &c) -> std::unique_ptr<CFileBase> {
         return std::make_unique<TempFileStream>(c, 0);
       }},
      {"CFile+window", false,
       [](const std::string &c) -> std::unique_ptr<CFileBase> {
         return std::make_unique<TempFileStream>(c, kFactoryWindowSize);
       }},
  };
}

// All bytes of a stream, read from 0 through its own Read; the offset is restored.
inline std::string StreamBytes(CFileBase *s) {
  int64_t saved = s->GetOffset();
  std::string out;
  char buf[4096];
  s->Seek(0);
  // Every read that is not the last moves at least one byte: a stream that stops moving
  // ends the loop instead of hanging the test.
  int64_t calls = s->GetSize() + 1;
  for (int n; calls-- > 0 && (n = s->Read(buf, sizeof buf)) > 0;) {
    out.append(buf, static_cast<size_t>(n));
  }
  s->Seek(saved);
  return out;
}

#endif
