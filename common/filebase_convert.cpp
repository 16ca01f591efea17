// CFileBase::ConvertText: a whole text from one character set to another (GBK, UTF-8,
// wide). Characters are read from the runs of bytes the stream holds in memory where it
// shows them, one byte at a time through Read where it does not, and written to the
// output in batches through its Write. Each character read is one character written.
#include <stdint.h>

#include "common/ff_convert_internal.h"
#include "common/filebase.h"
#include "common/filebase_internal.h"
#include "common/filebase_span_internal.h"
#include "common/utf8_internal.h"
#include "platform/syslog_internal.h"

namespace {

// What a character set's Decode returns besides a code point.
const int32_t kBad = UTF8_BAD;  // a sequence that is not a character: *len bytes of it
const int32_t kCut = UTF8_CUT;  // the bytes given end inside a character

const int32_t kReplacement = 0xFFFD;
const int32_t kByteOrderMark = 0xFEFF;
// Output bytes gathered before one Write.
const int kBatchBytes = 4096;
// Bytes of the longest character in any of the sets.
const int kMaxCharBytes = 4;

// ---- character sets ----------------------------------------------------------------
// Decode(p, avail, len): the character at p, of which avail bytes (at least 1) are there,
// as utf8_decode reads one. Encode(code, out, replaced): the bytes of code (a scalar value,
// or kBad) at out; a code the set cannot hold is written as its replacement character, with
// *replaced set. Length(lead): the bytes of a character Encode wrote, from its first.
// kAscii: the bytes below 0x80 are those characters, one byte each; kAsciiBytes: the bytes
// Encode writes for one of them (PutAscii writes a run).

struct Gbk {
  static const bool kAscii = true;
  static const int kAsciiBytes = 1;
  static int32_t Decode(const unsigned char *p, int64_t avail, int *len) {
    const unsigned lead = p[0];
    *len = 1;
    if (lead < 0x80) return static_cast<int32_t>(lead);
    if (lead == 0x80 || lead == 0xFF) return lead == 0x80 ? ff_convert_inline(0x80, 1) : kBad;
    if (avail < 2) return kCut;
    // The table holds no code whose second byte cannot follow a lead byte, so a code it has
    // is a character; only one it lacks is asked which kind of bad character it is.
    const unsigned trail = p[1];
    const unsigned short code =
        ff_convert_inline(static_cast<unsigned short>(lead << 8 | trail), 1);
    // A byte that cannot follow a lead byte is not taken with it: the lead alone is the bad
    // character and that byte starts the next one.
    if (code || !(trail < 0x40 || trail == 0x7F || trail == 0xFF)) *len = 2;
    return code ? code : kBad;
  }
  static int Encode(int32_t code, char *out, bool *replaced) {
    if (code >= 0 && code < 0x80) {
      out[0] = static_cast<char>(code);
      return 1;
    }
    const unsigned g =
        code > 0 && code <= 0xFFFF ? ff_convert_inline(static_cast<unsigned short>(code), 0) : 0;
    if (g == 0) {
      *replaced = true;
      out[0] = '?';
      return 1;
    }
    if (g < 0x100) {  // the euro sign, a single byte
      out[0] = static_cast<char>(g);
      return 1;
    }
    out[0] = static_cast<char>(g >> 8);
    out[1] = static_cast<char>(g & 0xFF);
    return 2;
  }
  static int Length(unsigned char lead) { return lead >= 0x81 && lead <= 0xFE ? 2 : 1; }
  static int PutAscii(char *out, const unsigned char *p, int n) {
    for (int i = 0; i < n; i++) out[i] = static_cast<char>(p[i]);
    return n;
  }
};

struct Utf8 {
  static const bool kAscii = true;
  static const int kAsciiBytes = 1;
  static int32_t Decode(const unsigned char *p, int64_t avail, int *len) {
    return utf8_decode(p, avail < UTF8_MAX_BYTES ? static_cast<int>(avail) : UTF8_MAX_BYTES, len);
  }
  static int Encode(int32_t code, char *out, bool *replaced) {
    if (code < 0) {
      *replaced = true;
      code = kReplacement;
    }
    return utf8_put(static_cast<uint32_t>(code), out);
  }
  static int Length(unsigned char lead) {
    return lead < 0x80 ? 1 : (lead < 0xE0 ? 2 : (lead < 0xF0 ? 3 : 4));
  }
  static int PutAscii(char *out, const unsigned char *p, int n) {
    return Gbk::PutAscii(out, p, n);
  }
};

// 4-byte units in the machine's byte order, as a wide stream holds them.
struct Wide {
  static const bool kAscii = false;
  static const int kAsciiBytes = FILEBASE_WCHAR_SIZE;
  static int32_t Decode(const unsigned char *p, int64_t avail, int *len) {
    if (avail < FILEBASE_WCHAR_SIZE) {
      *len = static_cast<int>(avail);
      return kCut;
    }
    *len = FILEBASE_WCHAR_SIZE;
    int32_t unit;
    char *bytes = reinterpret_cast<char *>(&unit);
    for (int i = 0; i < FILEBASE_WCHAR_SIZE; i++) bytes[i] = static_cast<char>(p[i]);
    return unicode_is_scalar(unit) ? unit : kBad;
  }
  static int Encode(int32_t code, char *out, bool *replaced) {
    if (code < 0) {
      *replaced = true;
      code = kReplacement;
    }
    const char *bytes = reinterpret_cast<const char *>(&code);
    for (int i = 0; i < FILEBASE_WCHAR_SIZE; i++) out[i] = bytes[i];
    return FILEBASE_WCHAR_SIZE;
  }
  static int Length(unsigned char) { return FILEBASE_WCHAR_SIZE; }
  static int PutAscii(char *out, const unsigned char *p, int n) {
    bool unused = false;
    int bytes = 0;
    for (int i = 0; i < n; i++) bytes += Encode(p[i], out + bytes, &unused);
    return bytes;
  }
};

// ---- reading -----------------------------------------------------------------------
// Bytes from the input stream's offset on. The window is the run the stream holds in
// memory or, where a character runs past such a run or the stream shows none, a few bytes
// taken from it one at a time. Pos() is the position of the window's first byte.
class Reader {
 public:
  explicit Reader(CFileBase *s) : cur_(s) {}

  // The bytes at the position: at least one, or none (*n 0) at the end of the input.
  // *last: nothing follows them.
  const unsigned char *Window(int64_t *n, bool *last) {
    *last = ended_;
    if (held_ == 0) {
      const char *run = cur_.Run(n);
      if (run) return reinterpret_cast<const unsigned char *>(run);
      *last = !More();
    }
    *n = held_;
    return reinterpret_cast<const unsigned char *>(held_bytes_);
  }
  // Passes over the first n bytes of the last window.
  void Consume(int64_t n) {
    if (held_ == 0) {
      cur_.Skip(n);
      return;
    }
    const int k = static_cast<int>(n);
    for (int i = k; i < held_; i++) held_bytes_[i - k] = held_bytes_[i];
    held_ -= k;
  }
  // Lengthens the window, which ends inside a character, by one byte: false when the
  // input has ended. The run's last bytes are taken over first.
  bool More() {
    if (held_ == 0) {
      int64_t n;
      const char *run = cur_.Run(&n);
      for (int64_t i = 0; i < n; i++) held_bytes_[held_++] = run[i];
      if (n > 0) cur_.Skip(n);
    }
    char c;
    if (!cur_.Next(&c)) {
      ended_ = true;
      return false;
    }
    held_bytes_[held_++] = c;
    return true;
  }
  int64_t Pos() { return cur_.Offset() - held_; }
  // Brings the stream's offset up to the bytes taken from it.
  void Sync() { cur_.Sync(); }

 private:
  StreamCursor<char> cur_;
  // Bytes taken from the stream but not yet converted: the start of one character.
  char held_bytes_[kMaxCharBytes];
  int held_ = 0;
  bool ended_ = false;
};

// ---- writing -----------------------------------------------------------------------
// Encoded characters gathered into batches, each written to the output with one Write; a
// null output throws them away (counting only). Each batch ends with whole characters;
// the mark is where the batch being gathered began, in the input and in the counts.
template <class To>
class Writer {
 public:
  Writer(CFileBase *out, int64_t in_pos) : out_(out), mark_in_(in_pos) {}

  int64_t Chars() const { return chars_; }
  int64_t Replaced() const { return replaced_; }
  bool Full() const { return full_; }
  int64_t MarkIn() const { return mark_in_; }
  int64_t MarkChars() const { return mark_chars_; }
  int64_t MarkReplaced() const { return mark_replaced_; }
  // Whole characters of the last batch that the output took.
  int64_t Kept() const { return kept_; }

  // The batch's free room, [Here(), End()); Commit takes what was put there up to o.
  char *Here() { return buf_ + n_; }
  char *End() { return buf_ + kBatchBytes; }
  void Commit(char *o, int64_t chars, int64_t replaced) {
    n_ = static_cast<int>(o - buf_);
    chars_ += chars;
    replaced_ += replaced;
  }
  // Writes the batch, offering the rest of it again after a write that took part of it;
  // in_pos is where the next one begins in the input. False, with Full() set, when a write
  // took nothing before the batch was out.
  bool Flush(int64_t in_pos) {
    if (out_) {
      const int got = filebase_write_full(out_, buf_, n_);
      if (got < n_) {
        Stop(got);
        return false;
      }
    }
    n_ = 0;
    mark_in_ = in_pos;
    mark_chars_ = chars_;
    mark_replaced_ = replaced_;
    return true;
  }

 private:
  // The output took got bytes of the batch: count the whole characters among them, and
  // bring the output's offset back to the end of the last of them.
  void Stop(int got) {
    full_ = true;
    int whole = 0;
    while (whole < got) {
      const int len = To::Length(static_cast<unsigned char>(buf_[whole]));
      if (whole + len > got) break;
      whole += len;
      kept_++;
    }
    if (whole < got) out_->Seek(out_->GetOffset() - (got - whole));
  }

  CFileBase *out_;
  char buf_[kBatchBytes];
  int n_ = 0;
  int64_t chars_ = 0;
  int64_t replaced_ = 0;
  int64_t mark_in_;
  int64_t mark_chars_ = 0;
  int64_t mark_replaced_ = 0;
  int64_t kept_ = 0;
  bool full_ = false;
};

// The bytes below 0x80 from p, at most n.
int64_t AsciiRun(const unsigned char *p, int64_t n) {
  int64_t i = 0;
  while (i < n && p[i] < 0x80) i++;
  return i;
}

// ---- conversion --------------------------------------------------------------------
// Converts from rd into w until the input ends, w holds limit characters, the output
// refuses bytes, or (strict) a character needs a replacement: then *failed is set and the
// reader stands on it.
template <class From, class To>
void Pump(Reader *rd, Writer<To> *w, int64_t limit, bool strict, bool *failed) {
  for (;;) {
    int64_t n;
    bool last;
    const unsigned char *p = rd->Window(&n, &last);
    if (n == 0) return;
    // The window's characters, as far as the batch has room, with the positions and counts
    // in locals: a store through the output pointer may alias any field of w.
    const unsigned char *q = p;
    const unsigned char *const end = p + n;
    char *o = w->Here();
    char *const o_end = w->End();
    const int64_t most = limit - w->Chars();
    int64_t left = most;
    int64_t replaced = 0;
    bool cut = false;
    while (q < end && left > 0 && o_end - o >= kMaxCharBytes) {
      if (From::kAscii && *q < 0x80) {
        int64_t k = end - q;
        if (k > (o_end - o) / To::kAsciiBytes) k = (o_end - o) / To::kAsciiBytes;
        if (k > left) k = left;
        k = AsciiRun(q, k);
        o += To::PutAscii(o, q, static_cast<int>(k));
        q += k;
        left -= k;
        continue;
      }
      // Up to the next ASCII character, as many characters as fit whatever their length.
      int64_t k = (o_end - o) / kMaxCharBytes;
      if (k > left) k = left;
      left -= k;
      for (; k > 0 && q < end && !(From::kAscii && *q < 0x80); k--) {
        int len;
        int32_t code = From::Decode(q, end - q, &len);
        if (code == kCut) {
          if (!last) {
            cut = true;
            break;
          }
          code = kBad;  // cut short by the end of the input
        }
        bool bad = false;
        char *const next = o + To::Encode(code, o, &bad);
        if (bad) {
          if (strict) {
            *failed = true;
            break;
          }
          replaced++;
        }
        o = next;
        q += len;
      }
      left += k;
      if (cut || *failed) break;
    }
    w->Commit(o, most - left, replaced);
    rd->Consume(q - p);
    if (*failed || left == 0) return;
    if (cut) {
      rd->More();
    } else if (o_end - o < kMaxCharBytes && !w->Flush(rd->Pos())) {
      return;
    }
  }
}

// A U+FEFF first character is a byte-order mark: passed over.
template <class From>
void SkipMark(Reader *rd) {
  for (;;) {
    int64_t n;
    bool last;
    const unsigned char *p = rd->Window(&n, &last);
    if (n == 0) return;
    int len;
    const int32_t code = From::Decode(p, n, &len);
    if (code == kCut && !last) {
      rd->More();
      continue;
    }
    if (code == kByteOrderMark) rd->Consume(len);
    return;
  }
}

template <class From, class To>
int64_t Convert(CFileBase *in, CFileBase *out, bool strict, int64_t *replaced) {
  bool failed = false;
  Reader rd(in);
  SkipMark<From>(&rd);
  Writer<To> w(out, rd.Pos());
  Pump<From, To>(&rd, &w, INT64_MAX, strict, &failed);
  int64_t pos = rd.Pos();
  rd.Sync();
  if (!w.Full()) w.Flush(pos);  // also what came before a character strict stopped on
  int64_t chars = w.Chars();
  int64_t count = w.Replaced();
  if (w.Full()) {
    // The output stopped inside the last batch: read the characters it took again to find
    // where they end in the input. That count is not strict: a strict stop on a character
    // after them must not end it after its first run of bytes.
    failed = false;
    in->Seek(w.MarkIn());
    Reader again(in);
    Writer<To> counted(nullptr, w.MarkIn());
    Pump<From, To>(&again, &counted, w.Kept(), false, &failed);
    pos = again.Pos();
    again.Sync();
    chars = w.MarkChars() + counted.Chars();
    count = w.MarkReplaced() + counted.Replaced();
  }
  in->Seek(pos);
  if (replaced) *replaced = count;
  return failed ? -1 : chars;
}

typedef int64_t (*Converter)(CFileBase *in, CFileBase *out, bool strict, int64_t *replaced);

}  // namespace

int64_t CFileBase::ConvertText(int from, int to, CFileBase *out, int strict, int64_t *replaced) {
  if (replaced) *replaced = 0;
  ASSERT_RET(out, -1);
  ASSERT_RET(out != this, -1);
  ASSERT_TEXT_RET(from >= CHARSET_GBK && from <= CHARSET_WIDE, "from", -1);
  ASSERT_TEXT_RET(to >= CHARSET_GBK && to <= CHARSET_WIDE, "to", -1);
  ASSERT_RET(from != to, -1);
  static const Converter kConverters[3][3] = {
      {nullptr, Convert<Gbk, Utf8>, Convert<Gbk, Wide>},
      {Convert<Utf8, Gbk>, nullptr, Convert<Utf8, Wide>},
      {Convert<Wide, Gbk>, Convert<Wide, Utf8>, nullptr},
  };
  return kConverters[from - CHARSET_GBK][to - CHARSET_GBK](this, out, strict != 0, replaced);
}
