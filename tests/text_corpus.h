// Helpers shared by the text-tool tests: narrow texts widened to 4-byte units, an output
// buffer with room to spare, and a corpus of awkward texts run through every tool.
#ifndef DAXBASE_TESTS_TEXT_CORPUS_H
#define DAXBASE_TESTS_TEXT_CORPUS_H

#include <stdint.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "common/mem.h"
#include "stream_factories.h"

// Each byte of narrow becomes one wide unit of the same (unsigned) value, in the bytes a
// wide stream holds.
inline std::string Widen(const std::string &narrow) {
  std::string out;
  for (unsigned char c : narrow) {
    wchar_t u = c;
    out.append(reinterpret_cast<const char *>(&u), sizeof u);
  }
  return out;
}

// The same as a zero-terminated wide text.
inline std::wstring WideText(const std::string &narrow) {
  std::wstring out;
  for (unsigned char c : narrow) out.push_back(static_cast<wchar_t>(c));
  return out;
}

// Each narrow test runs once on bytes and once on the same texts widened.
struct Width {
  const char *name;
  int unit;  // bytes per unit
  std::string (*encode)(const std::string &);
};

inline std::string SameBytes(const std::string &s) { return s; }

inline const std::vector<Width> &Widths() {
  static const std::vector<Width> widths = {{"narrow", 1, SameBytes}, {"wide", 4, Widen}};
  return widths;
}

// An owned CMem output with plenty of room.
class OutBuf {
 public:
  explicit OutBuf(int capacity = 1 << 16) { mem.Malloc(capacity); }
  std::string str() { return StreamBytes(&mem); }
  CMem mem;
};

// Awkward texts: empty, a lone NUL, split characters at both ends, CR without LF, high
// bytes (GBK and UTF-8 lead and trail bytes), NULs inside, a line longer than the scratch
// buffers.
inline const std::vector<std::string> &Corpus() {
  static const std::vector<std::string> corpus = {
      "",
      std::string(1, '\0'),
      ".a,b;",
      "  lead and trail  ",
      "a\rb\rc",
      "one\r\ntwo\n\nthree",
      "\n\n",
      "\xC4\xE3\xBA\xC3 gbk",
      "utf8 \xE4\xBD\xA0\xE5\xA5\xBD!",
      std::string("x\0y\0\0z", 6),
      "key = value\r\n",
      std::string(FILEBASE_LINE_BUF_SIZE + 10, 'L') + "\nshort",
  };
  return corpus;
}

#endif
