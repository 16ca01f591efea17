// Redirects the process's standard output (descriptor 1) into a temporary file while
// alive, so that tests can read back what the library printed there.
#ifndef DAXBASE_TESTS_STDOUT_CAPTURE_H
#define DAXBASE_TESTS_STDOUT_CAPTURE_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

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
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string path_;
  int saved_;
};

#endif
