// Seeing into the bytes a library stream already holds in memory, so that the text tools
// scan them in place instead of calling the stream once per unit. Not installed.
//
// Only the four library streams are seen into, and only when the object is exactly one of
// them (a CMem, also the library's scratch string; a CFile with a read window; a CMemFile;
// a CCombFile whose current member is seen into). Any other class, a user's own stream or a
// subclass of one of the four, shows nothing, and the tools keep calling its Read, Seek and
// Write exactly as they would one unit at a time.
//
//   filebase_span_kind             which of the four an object is exactly, if any
//   filebase_span_window / _page   a CFile's window, a CMemFile's page around a byte
//   filebase_span_ahead / _behind  the run held in memory at the offset, forwards or back
//   filebase_span_at               the run holding a given position
//   filebase_span_block (_seek)    a CMem's whole block, for the tools that read a string
//                                  in place without a cursor (and its offset set after)
//   filebase_span_seek             moves the offset over bytes a span showed
//   filebase_write_units           a run into an output: one Write where that is the same
//                                  as one Write per unit, else one per unit
//   filebase_mem_put               a write straight into a CMem's block
//   StreamCursor<U>                reads units forwards and backwards through the spans,
//                                  falling back to the stream's own calls where there is no
//                                  span; a tool written on it is one piece of code for both
//   UnitSink                       where a tool writes its units: straight into the block
//                                  of an output that is exactly a CMem, else its Write
#ifndef DAXBASE_COMMON_FILEBASE_SPAN_INTERNAL_H
#define DAXBASE_COMMON_FILEBASE_SPAN_INTERNAL_H

#include <stdint.h>
#include <wchar.h>

#include <typeinfo>

#include "common/combfile.h"
#include "common/file.h"
#include "common/filebase.h"
#include "common/filebase_internal.h"
#include "common/mem.h"
#include "common/mem_internal.h"
#include "common/memfile.h"

// A run of bytes a stream holds in memory with its offset inside: lo <= at <= hi, the byte
// at lo sitting at stream position off - (at - lo). Never past the stream's size, never
// across a member boundary of a combined stream.
struct FileSpan {
  char *lo;
  char *at;     // the byte at the offset
  char *hi;
  int64_t off;  // the stream's offset
  bool writable;  // writing the bytes in place is what a Write over them would do
  bool member;    // the bytes are a combined stream's member's (its offset is placed too)
};

// s itself when it is exactly a CMem (or the scratch string), whose whole text is its block;
// null for any other stream. The library's classes have one type record each, so its
// address tells the class.
inline CMem *filebase_span_mem(CFileBase *s) {
  const std::type_info *t = &typeid(*s);
  return t == &typeid(CMem) || t == &typeid(CMemScratch) ? static_cast<CMem *>(s) : nullptr;
}
// Which of the four library streams s is exactly (the scratch string is a CMem that
// overrides nothing); kSpanNone for any other class.
enum FileSpanKind { kSpanNone, kSpanMem, kSpanFile, kSpanMemFile, kSpanComb };
inline FileSpanKind filebase_span_kind(CFileBase *s) {
  if (filebase_span_mem(s)) return kSpanMem;
  const std::type_info *t = &typeid(*s);
  if (t == &typeid(CFile)) return kSpanFile;
  if (t == &typeid(CMemFile)) return kSpanMemFile;
  if (t == &typeid(CCombFile)) return kSpanComb;
  return kSpanNone;
}
// True for an object that is exactly one of the four library streams: only those have spans.
inline bool filebase_span_visible(CFileBase *s) { return filebase_span_kind(s) != kSpanNone; }

// The span over bytes lo_pos .. hi_pos of a stream, held from base, with the offset off;
// false when off lies outside.
[[gnu::always_inline]] inline bool filebase_span_set(char *base, int64_t lo_pos, int64_t hi_pos,
                                                     int64_t off, bool writable, FileSpan *span) {
  if (off < lo_pos || off > hi_pos) return false;
  span->lo = base;
  span->at = base + (off - lo_pos);
  span->hi = base + (hi_pos - lo_pos);
  span->off = off;
  span->writable = writable;
  span->member = false;
  return true;
}
// The run of a CFile's read window holding byte q, the window placed as a Read of n bytes
// at q places it, with the offset off inside it. Inline, as is the page's below: a line
// reader takes one per call.
[[gnu::always_inline]] inline bool filebase_span_window(CFile *f, int64_t q, int n, int64_t off,
                                                        FileSpan *span) {
  if (!f->file_buf || q >= f->size) return false;
  f->PlaceWindow(q, n);
  if (f->buf_start < 0) return false;
  const int64_t end = f->buf_start + f->buf_len < f->size ? f->buf_start + f->buf_len : f->size;
  if (q < f->buf_start || q >= end) return false;
  return filebase_span_set(f->file_buf, f->buf_start, end, off, false, span);
}
// The run of the CMemFile page holding byte q, with the offset off inside it.
[[gnu::always_inline]] inline bool filebase_span_page(CMemFile *m, int64_t q, int64_t off,
                                                      FileSpan *span) {
  if (q >= m->mSize) return false;
  int64_t start, end;
  char *page = m->PageAt(q, &start, &end);
  return filebase_span_set(page, start, end, off, true, span);
}
// The block of s when s is exactly a CMem (or the scratch string) that has one: the span of
// its whole text, lo at position 0 and hi at the size, with at and off at the offset. The
// bytes are read there in place, at no cost to the stream; its offset moves only by its own
// Seek or filebase_span_block_seek. False for any other stream and for an Empty CMem.
// Inline, as is the one below: Getc_GB takes it once per character.
inline bool filebase_span_block(CFileBase *s, FileSpan *span) {
  CMem *m = filebase_span_mem(s);
  if (!m || !m->mBuf) return false;
  span->lo = m->mBuf;
  span->at = m->mBuf + m->mOffset;
  span->hi = m->mBuf + m->mSize;
  span->off = m->mOffset;
  span->writable = !m->mIsConst;
  span->member = false;
  return true;
}
// Moves the offset of s, whose block filebase_span_block gave, to off inside the block, as
// its Seek would.
inline void filebase_span_block_seek(CFileBase *s, int64_t off) {
  static_cast<CMem *>(s)->mOffset = static_cast<int>(off);
}
// The run holding the unit bytes at the offset (ahead) or the unit bytes before it (behind);
// false when the stream does not hold them in memory. A CFile fills its window first as a
// Read of those bytes would; a combined stream asks the member holding them, whose offset
// it places as its own Read would.
bool filebase_span_ahead(CFileBase *s, int unit, FileSpan *span);
bool filebase_span_behind(CFileBase *s, int unit, FileSpan *span);
// The run holding the unit bytes at position pos, with span->at there, as a Read of them
// after a Seek to pos would find it; the offset is not moved.
bool filebase_span_at(CFileBase *s, int64_t pos, int unit, FileSpan *span);
// Moves the offset to off, inside the span last taken, after the bytes up to position
// read_end were read from it (a combined stream's member is left at read_end, as after its
// own Read).
void filebase_span_seek(CFileBase *s, int64_t off, int64_t read_end);
// Writes n bytes (whole units of unit bytes) at out's offset: one Write for the part that
// one call takes exactly as per-unit calls would (a writable CMem; a CMemFile within its
// allocated pages), one Write per unit for the rest and for every other output. Results
// are ignored, as a per-unit writer ignores them.
void filebase_write_units(CFileBase *out, const void *p, int64_t n, int unit);

// m itself when it is exactly a CMem (or the scratch string) that takes writes; null for any
// other output.
inline CMem *filebase_mem_writable(CFileBase *out) {
  CMem *m = filebase_span_mem(out);
  return m && m->mBuf && !m->mIsConst ? m : nullptr;
}

// Stores the n bytes at p at m's offset exactly as m->Write(p, n) would (the size grows up
// to the capacity, the offset moves over what was stored), m being a filebase_mem_writable
// output: a move into its block, no call.
inline void filebase_mem_put(CMem *m, const void *p, int64_t n) {
  const int64_t end = m->mOffset + n;
  if (end > m->mSize) m->mSize = static_cast<int>(end < m->mMaxSize ? end : m->mMaxSize);
  const int64_t count = n < m->mSize - m->mOffset ? n : m->mSize - m->mOffset;
  if (count <= 0) return;
  char *to = m->mBuf + m->mOffset;
  const char *from = static_cast<const char *>(p);
  if (count <= 8) {
    // A unit or a short word, moved here rather than through a call: two words that
    // overlap, or three bytes that do, all read before any is stored.
    if (count >= 4) {
      uint32_t head, tail;
      __builtin_memcpy(&head, from, 4);
      __builtin_memcpy(&tail, from + count - 4, 4);
      __builtin_memcpy(to, &head, 4);
      __builtin_memcpy(to + count - 4, &tail, 4);
    } else {
      const char first = from[0], middle = from[count / 2], last = from[count - 1];
      to[0] = first;
      to[count / 2] = middle;
      to[count - 1] = last;
    }
  } else {
    crt_memmove(to, from, static_cast<int>(count));
  }
  m->mOffset += static_cast<int>(count);
}

// Reads units of type U (char or wchar_t) from a stream, forwards and backwards. Where the
// stream shows a span the units come from memory and the stream's offset is brought up to
// date by Sync (and when the cursor goes away); elsewhere every step is the stream's own
// call, as a per-unit reader makes it: Next reads like filebase_read_full, Back steps like
// UnGetc / UnGetcW. A tool that reads a stream through a cursor calls nothing else on that
// stream without a Sync first. With kSeen false the cursor is for a stream known to show no
// span (filebase_span_visible false): the span handling is compiled out, so a tool written
// on the cursor costs such a stream nothing over plain per-unit calls.
template <class U, bool kSeen = true>
class StreamCursor {
 public:
  static const int kUnit = static_cast<int>(sizeof(U));

  explicit StreamCursor(CFileBase *s)
      : StreamCursor(s, kSeen ? filebase_span_kind(s) : kSpanNone) {}
  // The same where the caller has already asked filebase_span_kind(s). On a CMem the cursor
  // works on the block and the offset fields themselves: its span is the block, its offset
  // the CMem's, nothing to write back. A CFile's window and a CMemFile's page are taken
  // from their fields, the offset set back by the class's own Seek.
  StreamCursor(CFileBase *s, FileSpanKind kind)
      : s_(s), mem_(kSeen && kind == kSpanMem ? static_cast<CMem *>(s) : nullptr),
        kind_(kSeen ? kind : kSpanNone) {}
  ~StreamCursor() { Sync(); }
  StreamCursor(const StreamCursor &) = delete;
  StreamCursor &operator=(const StreamCursor &) = delete;

  CFileBase *Stream() { return s_; }
  // The stream shows spans at all (else every step is the stream's own call).
  bool Visible() const { return kSeen && kind_ != kSpanNone; }
  // The stream is a CMem with a block: every step is a step in memory.
  bool OnBlock() const { return mem_ && mem_->mBuf; }

  // One whole unit forward; false, with *u zero, when no whole unit could be read.
  bool Next(U *u) {
    if (Visible()) {
      if (Ahead() >= kUnit || Refill(false) >= kUnit) {
        Load(u, At());
        Move(kUnit);
        return true;
      }
      has_span_ = false;
    }
    if (filebase_read_full(s_, u, kUnit) == kUnit) return true;
    *u = 0;
    return false;
  }
  // One unit back, as UnGetc / UnGetcW step: 0 and no move at offset 0.
  U Back() {
    if (Visible()) {
      if (Behind() >= kUnit || Refill(true) >= kUnit) {
        Move(-kUnit);
        U u;
        Load(&u, At());
        return u;
      }
      has_span_ = false;
    }
    if (kUnit == 1) return static_cast<U>(s_->UnGetc());
    return static_cast<U>(s_->UnGetcW());
  }
  // Fewer than one whole unit left after the offset.
  [[gnu::always_inline]] bool AtEnd() {
    if (Visible() && (Ahead() >= kUnit || Refill(false) >= kUnit)) return false;
    return s_->GetSize() - s_->GetOffset() < kUnit;
  }
  [[gnu::always_inline]] int64_t Offset() {
    if (mem_) return mem_->mOffset;
    if (has_span_) return span_.off;
    return s_->GetOffset();
  }

  // The whole units held in memory from the offset on: their bytes, *n of them; null with
  // *n 0 where there are none (the per-unit path). Skip passes over units taken from it.
  [[gnu::always_inline]] const char *Run(int64_t *n) {
    *n = 0;
    if (!Visible()) return nullptr;
    if (Ahead() < kUnit) Refill(false);
    *n = Ahead() / kUnit;
    return *n > 0 ? At() : nullptr;
  }
  [[gnu::always_inline]] void Skip(int64_t units) { Move(units * kUnit); }
  // The same for the whole units held just before the offset: the bytes start at the
  // returned pointer and end at the offset. SkipBack steps back over units of it.
  [[gnu::always_inline]] const char *RunBack(int64_t *n) {
    *n = 0;
    if (!Visible()) return nullptr;
    if (Behind() < kUnit) Refill(true);
    *n = Behind() / kUnit;
    return *n > 0 ? At() - *n * kUnit : nullptr;
  }
  [[gnu::always_inline]] void SkipBack(int64_t units) { Move(-units * kUnit); }

  // Brings the stream's offset up to the cursor's and lets go of the span.
  [[gnu::always_inline]] void Sync() {
    if (moved_) {
      if (span_.member) {
        filebase_span_seek(s_, span_.off, read_end_);
      } else if (kind_ == kSpanFile) {
        static_cast<CFile *>(s_)->CFile::Seek(span_.off);
      } else if (kind_ == kSpanMemFile) {
        static_cast<CMemFile *>(s_)->CMemFile::Seek(span_.off);
      } else {
        s_->Seek(span_.off);
      }
    }
    moved_ = false;
    has_span_ = false;
  }

  static void Load(U *u, const char *p) {
    if (kUnit == 1) {
      *u = static_cast<U>(*p);
    } else {
      crt_memcpy(u, p, kUnit);
    }
  }

 private:
  char *At() { return mem_ ? mem_->mBuf + mem_->mOffset : span_.at; }
  int64_t Ahead() {
    if (mem_) return mem_->mBuf ? mem_->mSize - mem_->mOffset : 0;
    return has_span_ ? span_.hi - span_.at : 0;
  }
  int64_t Behind() {
    if (mem_) return mem_->mBuf ? mem_->mOffset : 0;
    return has_span_ ? span_.at - span_.lo : 0;
  }
  // A fresh span at the offset; the bytes it holds in the direction asked.
  [[gnu::always_inline]] int64_t Refill(bool backward) {
    if (!mem_) {
      Sync();
      has_span_ = Near(backward);
    }
    return backward ? Behind() : Ahead();
  }
  // The span at the offset: a CFile's or CMemFile's from its fields, any other's through
  // the span unit.
  [[gnu::always_inline]] bool Near(bool backward) {
    if (kind_ == kSpanFile || kind_ == kSpanMemFile) {
      const int64_t off = kind_ == kSpanFile ? static_cast<CFile *>(s_)->offset
                                             : static_cast<CMemFile *>(s_)->mOffset;
      const int64_t q = backward ? off - kUnit : off;
      if (q < 0) return false;
      return kind_ == kSpanFile
                 ? filebase_span_window(static_cast<CFile *>(s_), q, kUnit, off, &span_)
                 : filebase_span_page(static_cast<CMemFile *>(s_), q, off, &span_);
    }
    return backward ? filebase_span_behind(s_, kUnit, &span_)
                    : filebase_span_ahead(s_, kUnit, &span_);
  }
  [[gnu::always_inline]] void Move(int64_t bytes) {
    if (mem_) {
      // What its Seek would store (a tool that changed the CMem meanwhile, as its own
      // output, cannot move the offset past its size).
      mem_->mOffset = static_cast<int>(filebase_clamp_offset(mem_->mOffset + bytes, mem_->mSize));
      return;
    }
    if (bytes == 0) return;
    span_.at += bytes;
    span_.off += bytes;
    read_end_ = bytes > 0 ? span_.off : span_.off + kUnit;
    moved_ = true;
  }

  CFileBase *s_;
  CMem *const mem_;  // s_ when it is exactly a CMem: its block and offset are the cursor's
  const FileSpanKind kind_;
  bool has_span_ = false;
  bool moved_ = false;
  FileSpan span_ = {nullptr, nullptr, nullptr, 0, false, false};
  int64_t read_end_ = 0;
};

// Where a tool writes its units: an output that is exactly a CMem taking writes gets them
// moved straight into its block (filebase_mem_put), any other output its own calls as
// before (runs through filebase_write_units, single units one Write each).
class UnitSink {
 public:
  explicit UnitSink(CFileBase *out) : out_(out), mem_(filebase_mem_writable(out)) {}
  // Writes go straight into a block, calling nothing.
  bool OnBlock() const { return mem_ != nullptr; }

  // Empties the output, as SetSize(0) does.
  void Clear() {
    if (mem_) {
      mem_->mSize = 0;
      mem_->mOffset = 0;
    } else {
      out_->SetSize(0);
    }
  }
  // A run of n bytes, whole units of unit bytes.
  void Put(const void *p, int64_t n, int unit) {
    if (mem_) {
      filebase_mem_put(mem_, p, n);
    } else {
      filebase_write_units(out_, p, n, unit);
    }
  }
  // One unit of unit bytes.
  void PutUnit(const void *p, int unit) {
    if (mem_) {
      filebase_mem_put(mem_, p, unit);
    } else {
      out_->Write(p, unit);
    }
  }

 private:
  CFileBase *out_;
  CMem *mem_;
};

#endif
