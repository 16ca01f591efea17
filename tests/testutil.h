// Shared test helpers: capturing the log, the allocation trace and standard output, a
// fresh temporary folder per test, whole-file reads and writes, stand-ins for system calls
// (short transfers, a full disk, a clock the test sets) and a heap that refuses.
// Stream factories live in stream_factories.h.
#ifndef DAXBASE_TESTS_TESTUTIL_H
#define DAXBASE_TESTS_TESTUTIL_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/crt_linux.h"
#include "platform/crt_syscall_internal.h"
#include "platform/syslog.h"

// Collects everything the log prints while it is alive, piece by piece.
class LogCapture {
 public:
  LogCapture() : previous_(_syslog_set_puts(&LogCapture::Collect)) { text().clear(); }
  ~LogCapture() { _syslog_set_puts(previous_); }
  const std::string &str() const { return text(); }
  void clear() { text().clear(); }
  // True when the log holds a soft assertion with exactly this condition text.
  bool HasAssertion(const std::string &condition) const {
    return text().find("assertion fail \"" + condition + "\"\r\n") != std::string::npos;
  }

 private:
  static std::string &text() {
    static std::string captured;
    return captured;
  }
  static int Collect(const char *s) {
    text() += s;
    return 0;
  }
  int (*previous_)(const char *);
};

// A unique, empty folder removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "daxbase-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Replaces the file at path with exactly these bytes.
inline void WriteBytesToPath(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The whole file at path; empty when it cannot be read.
inline std::string ReadBytesFromPath(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The process's working directory; empty when it cannot be named.
inline std::string Cwd() {
  char buf[8192];
  return getcwd(buf, sizeof buf) ? buf : "";
}

// s with ASCII letters lowered byte by byte.
inline std::string Lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Records the allocation trace while alive, so tests can count traced requests and releases.
class TraceCapture {
 public:
  TraceCapture() : path_(dir_ / "trace.txt") { Mem_Tool_Init(path_.c_str()); }
  ~TraceCapture() { Mem_Tool_Destroy(); }
  // Every trace line written so far, without its "\r\n".
  std::vector<std::string> Lines() const {
    if (_fp_leak_detect) fflush(_fp_leak_detect);
    std::ifstream in(path_, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  // Requests traced with exactly this type text.
  int Allocs(const std::string &type_text) const {
    return CountIf([&](const std::string &l) {
      return l.rfind("alloc:", 0) == 0 && EndsWith(l, "obj = " + type_text);
    });
  }
  int Frees() const {
    return CountIf([](const std::string &l) { return l.rfind("free:", 0) == 0; });
  }

 private:
  static bool EndsWith(const std::string &s, const std::string &tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  }
  template <class Pred>
  int CountIf(Pred pred) const {
    int n = 0;
    for (const std::string &l : Lines()) n += pred(l) ? 1 : 0;
    return n;
  }
  TempDir dir_;
  std::string path_;
};

// Redirects the process's standard output (descriptor 1) into a temporary file while
// alive, so that tests can read back what the library printed there.
class StdoutCapture {
 public:
  StdoutCapture() {
    fflush(stdout);
    char pattern[] = "/tmp/daxbase-stdout-XXXXXX";
    int fd = mkstemp(pattern);
    path_ = pattern;
    saved_ = dup(1);
    dup2(fd, 1);
    close(fd);
  }
  ~StdoutCapture() {
    fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    unlink(path_.c_str());
  }
  // Everything written so far; flushes standard output first.
  std::string str() const {
    fflush(stdout);
    return ReadBytesFromPath(path_);
  }

 private:
  std::string path_;
  int saved_;
};

// While alive, the platform layer calls fn in place of the system call name; Fn is the
// entry's type (crt_sys_read_fn for "read", and so on). previous() is the function the
// entry held, for a stand-in that passes calls on.
template <class Fn>
class SystemCallSwap {
 public:
  SystemCallSwap(const char *name, Fn fn)
      : name_(name),
        previous_(reinterpret_cast<Fn>(
            crt_set_system_call(name, reinterpret_cast<crt_syscall>(fn)))) {
    EXPECT_NE(previous_, nullptr) << "no system call " << name;
  }
  ~SystemCallSwap() { crt_set_system_call(name_, reinterpret_cast<crt_syscall>(previous_)); }
  SystemCallSwap(const SystemCallSwap &) = delete;
  SystemCallSwap &operator=(const SystemCallSwap &) = delete;
  Fn previous() const { return previous_; }

 private:
  const char *name_;
  Fn previous_;
};

// A wall clock the test sets: while alive, the platform layer reads the time from it.
class FakeClock {
 public:
  explicit FakeClock(int64_t ms) : swap_("gettimeofday", &Read) { Ms() = ms; }
  void Set(int64_t ms) { Ms() = ms; }
  void Advance(int64_t ms) { Ms() += ms; }

 private:
  static int64_t &Ms() {
    static int64_t ms = 0;
    return ms;
  }
  static int Read(struct timeval *tv, void *) {
    tv->tv_sec = static_cast<time_t>(Ms() / 1000);
    tv->tv_usec = static_cast<suseconds_t>(Ms() % 1000 * 1000 + 999);
    return 0;
  }
  SystemCallSwap<crt_sys_gettimeofday_fn> swap_;
};

// While alive, each read and write of the platform layer moves at most `most` bytes, and
// fails with EINTR `interrupts` times before each call that moves bytes: what a pipe, a
// slow device or a process that catches signals sees.
class ShortTransfers {
 public:
  ShortTransfers(size_t most, int interrupts)
      : read_("read", &Read), write_("write", &Write) {
    State() = {this, most, interrupts, interrupts, 0};
  }
  ~ShortTransfers() { State().self = nullptr; }
  ShortTransfers(const ShortTransfers &) = delete;
  ShortTransfers &operator=(const ShortTransfers &) = delete;
  int interrupted() const { return State().interrupted; }  // EINTR failures given so far

 private:
  struct Settings {
    ShortTransfers *self;
    size_t most;
    int interrupts, left, interrupted;
  };
  static Settings &State() {
    static Settings settings;
    return settings;
  }
  // True, with errno EINTR, while this call is still to be interrupted.
  static bool Interrupt() {
    Settings &s = State();
    if (s.left > 0) {
      s.left--;
      s.interrupted++;
      errno = EINTR;
      return true;
    }
    s.left = s.interrupts;
    return false;
  }
  static ssize_t Read(int fd, void *buf, size_t n) {
    if (Interrupt()) return -1;
    return State().self->read_.previous()(fd, buf, std::min(n, State().most));
  }
  static ssize_t Write(int fd, const void *buf, size_t n) {
    if (Interrupt()) return -1;
    return State().self->write_.previous()(fd, buf, std::min(n, State().most));
  }
  SystemCallSwap<crt_sys_read_fn> read_;
  SystemCallSwap<crt_sys_write_fn> write_;
};

// While alive, the platform layer's writes find room for only `room` more bytes: a write
// that does not fit stores what fits, and once nothing fits writes fail with ENOSPC.
class DiskFull {
 public:
  explicit DiskFull(int64_t room) : write_("write", &Write) {
    Room() = room;
    Active() = this;
  }
  ~DiskFull() { Active() = nullptr; }
  DiskFull(const DiskFull &) = delete;
  DiskFull &operator=(const DiskFull &) = delete;

 private:
  static int64_t &Room() {
    static int64_t room = 0;
    return room;
  }
  static DiskFull *&Active() {
    static DiskFull *active = nullptr;
    return active;
  }
  static ssize_t Write(int fd, const void *buf, size_t n) {
    if (Room() <= 0) {
      errno = ENOSPC;
      return -1;
    }
    size_t fits = std::min(n, static_cast<size_t>(Room()));
    ssize_t put = Active()->write_.previous()(fd, buf, fits);
    if (put > 0) Room() -= put;
    return put;
  }
  SystemCallSwap<crt_sys_write_fn> write_;
};

// While alive, the library's heap refuses the requests that refuse(size) answers true for
// and grants the others.
class RefuseHeap {
 public:
  explicit RefuseHeap(std::function<bool(size_t)> refuse)
      : refuse_(std::move(refuse)), swap_("malloc", &Malloc) {
    Active() = this;
  }
  ~RefuseHeap() { Active() = nullptr; }
  RefuseHeap(const RefuseHeap &) = delete;
  RefuseHeap &operator=(const RefuseHeap &) = delete;

 private:
  static RefuseHeap *&Active() {
    static RefuseHeap *active = nullptr;
    return active;
  }
  static void *Malloc(size_t n) {
    RefuseHeap *self = Active();
    if (self && self->refuse_(n)) return nullptr;
    return self ? self->swap_.previous()(n) : nullptr;
  }
  std::function<bool(size_t)> refuse_;
  SystemCallSwap<crt_sys_malloc_fn> swap_;
};

// While alive, the library's heap lets the first `allowed` requests through and refuses
// the rest.
class RefuseHeapAfter : public RefuseHeap {
 public:
  explicit RefuseHeapAfter(int allowed)
      : RefuseHeap([allowed](size_t) mutable { return allowed-- <= 0; }) {}
};

#endif
