// What the fuzz targets share: a reader that turns the fuzzer's bytes into choices, counts
// and texts, a quiet log, and the check that stops a run when a property does not hold.
// A target is one LLVMFuzzerTestOneInput; the same program runs under libFuzzer or, in the
// ordinary builds, under driver.cpp over the committed inputs.
#ifndef DAXBASE_FUZZ_FUZZ_SUPPORT_H
#define DAXBASE_FUZZ_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "daxbase.h"

// A broken property aborts, so libFuzzer keeps the input as a crash and ctest fails.
#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, #cond); \
      abort();                                                                      \
    }                                                                               \
  } while (0)

// Soft assertions are expected on fuzzed input; printing them would only slow the run.
inline void fuzz_quiet_log() {
  _syslog_set_level(-1);
  _syslog_set_puts([](const char *) { return 0; });
}

// Consumes the input from the front; once it is used up every value is 0 or empty.
class FuzzInput {
 public:
  FuzzInput(const uint8_t *data, size_t size) : mData(data), mLeft(size) {}

  bool Empty() const { return mLeft == 0; }
  uint8_t Byte() {
    if (mLeft == 0) return 0;
    mLeft--;
    return *mData++;
  }
  // A value in 0 .. limit - 1 (0 when limit is 0), from two bytes.
  uint32_t Below(uint32_t limit) {
    uint32_t v = Byte();
    v = v << 8 | Byte();
    return limit ? v % limit : 0;
  }
  // A position in -4 .. size + 4: inside a stream of that size, a little outside now and then.
  int64_t Position(int64_t size) {
    return static_cast<int64_t>(Below(static_cast<uint32_t>(size + 9))) - 4;
  }
  // Up to max_len bytes, the length taken from the input first.
  std::string Bytes(size_t max_len) {
    size_t len = Below(static_cast<uint32_t>(max_len + 1));
    return Take(len);
  }
  std::string Rest() { return Take(mLeft); }

 private:
  std::string Take(size_t len) {
    if (len > mLeft) len = mLeft;
    std::string s(reinterpret_cast<const char *>(mData), len);
    mData += len;
    mLeft -= len;
    return s;
  }

  const uint8_t *mData;
  size_t mLeft;
};

// The text a function that takes a C string sees in these bytes: up to the first NUL.
inline std::string fuzz_c_text(const std::string &bytes) {
  return bytes.substr(0, strlen(bytes.c_str()));
}

// The whole content of a stream; its offset is kept.
inline std::string fuzz_content(CFileBase *s) {
  int64_t off = s->GetOffset();
  std::string out(static_cast<size_t>(s->GetSize()), '\0');
  s->Seek(0);
  size_t done = 0;
  for (int got; done < out.size() &&
                (got = s->Read(&out[done], static_cast<int>(out.size() - done))) > 0;)
    done += static_cast<size_t>(got);
  out.resize(done);
  s->Seek(off);
  return out;
}

// A stream and its model agree: the same size, offset and bytes.
inline void fuzz_check_same(CFileBase *s, CFileBase *model) {
  FUZZ_CHECK(s->GetSize() == model->GetSize());
  FUZZ_CHECK(s->GetOffset() == model->GetOffset());
  FUZZ_CHECK(fuzz_content(s) == fuzz_content(model));
}

// The rest of the input (at most max_len bytes) as one of three streams, so that a target
// reads the same bytes through every kind of Read: a read-only CMem, a CMemFile of small
// pages, or a CCombFile of CMem pieces (whose reads stop at each member's end). The choice
// comes from the input's first bytes; the bytes are copied and live as long as the source.
class FuzzSource {
 public:
  FuzzSource(FuzzInput &in, size_t max_len) {
    int kind = in.Byte() % 3;
    int page_size = 32 << (in.Byte() % 8);
    size_t pieces = 1 + in.Byte() % 8;
    std::vector<uint8_t> cuts;  // piece ends, in 256ths of the size
    for (size_t i = 1; i < pieces; i++) cuts.push_back(in.Byte());
    std::sort(cuts.begin(), cuts.end());
    mBytes = in.Rest().substr(0, max_len);
    switch (kind) {
      case 0:
        mMem.SetRawBuf(&mBytes[0], static_cast<int>(mBytes.size()), true);
        mStream = &mMem;
        break;
      case 1:
        mFile.Init(page_size, static_cast<int>(max_len) / page_size + 2);
        mFile.Write(mBytes.data(), static_cast<int>(mBytes.size()));
        mFile.Seek(0);
        mStream = &mFile;
        break;
      default:
        mComb.Init(static_cast<int>(pieces));
        cuts.push_back(255);
        for (size_t i = 0, from = 0; i < pieces; i++) {
          size_t to = cuts[i] == 255 ? mBytes.size() : mBytes.size() * cuts[i] / 256;
          mParts.emplace_back(new CMem);
          mParts.back()->SetRawBuf(&mBytes[from], static_cast<int>(to - from), true);
          mComb.AddFile(mParts.back().get());
          from = to;
        }
        mStream = &mComb;
    }
  }
  FuzzSource(const FuzzSource &) = delete;
  FuzzSource &operator=(const FuzzSource &) = delete;

  CFileBase *Stream() { return mStream; }
  const std::string &Bytes() const { return mBytes; }

 private:
  std::string mBytes;
  CMem mMem;
  CMemFile mFile;
  std::vector<std::unique_ptr<CMem>> mParts;
  CCombFile mComb;
  CFileBase *mStream = nullptr;
};

// An owned CMem with room for n bytes, the output of a reader.
inline void fuzz_output(CMem *out, size_t n) { out->Malloc(static_cast<int>(n) + 16); }

#endif
