// Shared test helpers: capturing the log, and a fresh temporary folder per test.
#ifndef DAXBASE_TESTS_TESTUTIL_H
#define DAXBASE_TESTS_TESTUTIL_H

#include <stdlib.h>

#include <filesystem>
#include <string>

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

#endif
