// Records the allocation trace while alive, so tests can count traced requests and releases.
#ifndef DAXBASE_TESTS_TRACE_CAPTURE_H
#define DAXBASE_TESTS_TRACE_CAPTURE_H

#include <stdio.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/syslog.h"
#include "testutil.h"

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

#endif
