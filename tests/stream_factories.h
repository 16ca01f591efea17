// Streams of every kind, each made holding given bytes at offset 0, so that operations
// every stream shares can be checked on all of them from one table of cases.
//   for (const StreamFactory &f : StreamFactories()) {
//     SCOPED_TRACE(f.name);
//     MadeStream s = f.make("abc");
//     ...
//   }
// Each stream is exactly of its library class, so the text tools see into it; what it
// borrows (a CFile's temporary file, a combined stream's members) is owned beside it and
// goes after it. One entry is a subclass, which the tools read unit by unit. Writable
// entries have room to grow by at least kStreamGrowRoom bytes; file-backed entries are
// read-only. AllStreams() adds a combined stream.
#ifndef DAXBASE_TESTS_STREAM_FACTORIES_H
#define DAXBASE_TESTS_STREAM_FACTORIES_H

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "common/combfile.h"
#include "common/file.h"
#include "common/filebase.h"
#include "common/mem.h"
#include "common/memfile.h"
#include "testutil.h"

// A stream a factory made, used as a pointer to it; it also owns what the stream borrows,
// which outlives the stream.
using MadeStream = std::shared_ptr<CFileBase>;

// stream as a MadeStream that owns owned as well, letting go of it after the stream.
template <class S>
MadeStream Beside(std::unique_ptr<S> stream, std::shared_ptr<void> owned) {
  return MadeStream(stream.release(), [owned](CFileBase *s) mutable {
    delete s;
    owned.reset();
  });
}

struct StreamFactory {
  const char *name;
  bool writable;
  std::function<MadeStream(const std::string &contents)> make;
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

// A temporary file holding given bytes, removed when this goes.
class TempFile {
 public:
  explicit TempFile(const std::string &contents) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "daxbase-stream-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) return;
    close(fd);
    path_ = pattern;
    WriteBytesToPath(path_, contents);
  }
  ~TempFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

// Exactly a CFile over a temporary file holding contents, open read-only; a window of
// window_size bytes when window_size > 0.
inline MadeStream MakeFileStream(const std::string &contents, int window_size) {
  std::shared_ptr<TempFile> file = std::make_shared<TempFile>(contents);
  std::unique_ptr<CFile> f(new CFile());
  if (window_size > 0) f->SetBufSize(window_size);
  f->OpenFile(file->path().c_str(), "rb");
  return Beside(std::move(f), file);
}

// A subclass of CFile over its own temporary file, which it deletes when destroyed: the
// library does not see into it.
class TempFileStream : public CFile {
 public:
  // Opens a temporary file holding contents read-only; a window of window_size bytes when
  // window_size > 0.
  TempFileStream(const std::string &contents, int window_size) : file_(contents) {
    if (window_size > 0) SetBufSize(window_size);
    OpenFile(file_.path().c_str(), "rb");
  }
  ~TempFileStream() override { CloseFile(); }
  const std::string &path() const { return file_.path(); }

 private:
  TempFile file_;
};

// A writable CMem holding contents at offset 0, with room bytes to spare.
inline std::unique_ptr<CMem> MemWith(const std::string &contents, int room = kStreamGrowRoom) {
  std::unique_ptr<CMem> m(new CMem());
  m->Malloc(static_cast<int>(contents.size()) + room);
  m->Write(contents.data(), static_cast<int>(contents.size()));
  m->Seek(0);
  return m;
}

inline std::unique_ptr<CFileBase> MakeMemStream(const std::string &contents) {
  return MemWith(contents);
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
      {"CFile", false, [](const std::string &c) { return MakeFileStream(c, 0); }},
      {"CFile+window", false,
       [](const std::string &c) { return MakeFileStream(c, kFactoryWindowSize); }},
      {"CFile subclass", false,
       [](const std::string &c) -> MadeStream { return std::make_unique<TempFileStream>(c, 0); }},
  };
}

// A user's own stream, which the library cannot see into: every operation is passed on to
// the stream it owns, so the library reaches the bytes only through the eight operations.
class ForwardingStream : public CFileBase {
 public:
  explicit ForwardingStream(std::unique_ptr<CFileBase> inner) : inner_(std::move(inner)) {}
  int64_t GetOffset() override { return inner_->GetOffset(); }
  int64_t GetSize() override { return inner_->GetSize(); }
  int Read(void *buf, int n) override { return inner_->Read(buf, n); }
  int Write(const void *buf, int n) override { return inner_->Write(buf, n); }
  int SetSize(int64_t n) override { return inner_->SetSize(n); }
  int64_t Seek(int64_t off) override { return inner_->Seek(off); }
  int AddBlock(int64_t n) override { return inner_->AddBlock(n); }
  int64_t GetMaxSize() override { return inner_->GetMaxSize(); }
  CFileBase *inner() { return inner_.get(); }

 private:
  std::unique_ptr<CFileBase> inner_;
};

inline std::unique_ptr<CFileBase> MakeForwardingStream(const std::string &contents) {
  return std::make_unique<ForwardingStream>(MemWith(contents));
}

// A stream the library cannot see into whose writes take at most 3 bytes each, as a pipe's
// may.
class ShortWriteStream : public ForwardingStream {
 public:
  using ForwardingStream::ForwardingStream;
  int Write(const void *buf, int n) override { return ForwardingStream::Write(buf, n < 3 ? n : 3); }
};

// A stream that reports a huge size without holding its bytes: byte i is a function of i.
class HugeStream : public CFileBase {
 public:
  explicit HugeStream(int64_t size) : size_(size) {}
  static char ByteAt(int64_t i) { return static_cast<char>((i * 131) ^ (i >> 29)); }
  int64_t GetOffset() override { return off_; }
  int64_t GetSize() override { return size_; }
  int Read(void *buf, int n) override {
    int64_t left = size_ - off_;
    if (n > left) n = static_cast<int>(left);
    if (n <= 0) return 0;
    for (int i = 0; i < n; i++) static_cast<char *>(buf)[i] = ByteAt(off_ + i);
    off_ += n;
    return n;
  }
  int Write(const void *, int) override { return 0; }
  int SetSize(int64_t) override { return 0; }
  int64_t Seek(int64_t off) override {
    off_ = off < 0 ? 0 : (off > size_ ? size_ : off);
    return off_;
  }
  int AddBlock(int64_t) override { return 1; }
  int64_t GetMaxSize() override { return size_; }

 private:
  int64_t size_;
  int64_t off_ = 0;
};

// Exactly a CCombFile of the members in order, which are owned beside it.
inline MadeStream CombOf(std::vector<MadeStream> members) {
  std::unique_ptr<CCombFile> comb(new CCombFile());
  comb->Init(static_cast<int>(members.size()) + 1);  // room for at least one: 0 is refused
  for (const MadeStream &m : members) comb->AddFile(m.get());
  return Beside(std::move(comb), std::make_shared<std::vector<MadeStream>>(std::move(members)));
}

// Bytes in the first member of a MakeCombStream stream.
constexpr size_t kCombFirstPiece = 3;

// A combined stream of CMem members: kCombFirstPiece bytes, then pieces of an odd length
// (about an eighth of the contents), so that member boundaries fall early, inside wide
// units and between bytes, and single reads stop at them.
inline MadeStream MakeCombStream(const std::string &contents) {
  const size_t piece = (contents.size() / 8) | 3;
  std::vector<MadeStream> members;
  for (size_t at = 0, len = kCombFirstPiece; at < contents.size(); at += len, len = piece) {
    members.push_back(MakeMemStream(contents.substr(at, len)));
  }
  return CombOf(std::move(members));
}

// The shared factories and one more.
inline std::vector<StreamFactory> StreamFactoriesAnd(const StreamFactory &extra) {
  std::vector<StreamFactory> all = StreamFactories();
  all.push_back(extra);
  return all;
}

// Every kind of stream: the shared factories and a MakeCombStream stream (read-only).
inline std::vector<StreamFactory> AllStreams() {
  return StreamFactoriesAnd({"CCombFile", false, MakeCombStream});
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
