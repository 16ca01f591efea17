// Spans of the four library streams: the bytes each holds in memory at its offset, and the
// writes that can take a run in one call (filebase_span_internal.h).
#include "common/filebase_span_internal.h"

#include <typeinfo>

#include "common/combfile.h"
#include "common/file.h"
#include "common/mem.h"
#include "common/mem_internal.h"
#include "common/memfile.h"

namespace {

// The run held in memory around byte q, as a Read of n bytes at q would find it, with the
// offset off inside it.
bool Held(CFileBase *s, int64_t q, int n, int64_t off, FileSpan *span) {
  if (q < 0) return false;
  switch (filebase_span_kind(s)) {
    case kSpanMem:
      if (!filebase_span_block(s, span) || q >= span->hi - span->lo) return false;
      return filebase_span_set(span->lo, 0, span->hi - span->lo, off, span->writable, span);
    case kSpanMemFile:
      return filebase_span_page(static_cast<CMemFile *>(s), q, off, span);
    case kSpanFile:
      return filebase_span_window(static_cast<CFile *>(s), q, n, off, span);
    case kSpanComb: {
      CCombFile *c = static_cast<CCombFile *>(s);
      int64_t local = 0;
      const int i = c->InWhichFile(q, &local);
      if (i < 0) return false;
      const int64_t start = q - local;
      if (!Held(c->mAllFiles[i], local, n, off - start, span)) return false;
      span->off = off;
      span->writable = false;  // the combined stream refuses every Write
      span->member = true;
      return true;
    }
    case kSpanNone:
      break;
  }
  return false;
}

// Bytes one Write at out's offset takes exactly as the same bytes written unit by unit.
int64_t WriteRoom(CFileBase *out) {
  switch (filebase_span_kind(out)) {
    case kSpanMem: {
      // A full block takes a prefix either way; a read-only or Empty one logs per call.
      CMem *m = static_cast<CMem *>(out);
      return m->mBuf && !m->mIsConst ? INT64_MAX : 0;
    }
    case kSpanMemFile: {
      // Up to the byte before the end of the allocated pages no page is asked for (one that
      // cannot be added is reported once per Write).
      CMemFile *m = static_cast<CMemFile *>(out);
      const int64_t room = m->PageBytes() - 1 - m->mOffset;
      return room > 0 ? room : 0;
    }
    default:
      return 0;
  }
}

}  // namespace

bool filebase_span_ahead(CFileBase *s, int unit, FileSpan *span) {
  const int64_t off = s->GetOffset();
  return Held(s, off, unit, off, span);
}

bool filebase_span_behind(CFileBase *s, int unit, FileSpan *span) {
  const int64_t off = s->GetOffset();
  return off >= unit && Held(s, off - unit, unit, off, span);
}

bool filebase_span_at(CFileBase *s, int64_t pos, int unit, FileSpan *span) {
  return Held(s, pos, unit, pos, span);
}

void filebase_span_seek(CFileBase *s, int64_t off, int64_t read_end) {
  if (filebase_span_kind(s) != kSpanComb) {
    s->Seek(off);
    return;
  }
  CCombFile *c = static_cast<CCombFile *>(s);
  int64_t local = 0;
  const int i = read_end > 0 ? c->InWhichFile(read_end - 1, &local) : -1;
  if (i >= 0) filebase_span_seek(c->mAllFiles[i], local + 1, local + 1);
  c->mOffset = off;
}

void filebase_write_units(CFileBase *out, const void *p, int64_t n, int unit) {
  if (n <= 0) return;
  const char *bytes = static_cast<const char *>(p);
  const int64_t room = WriteRoom(out);
  const int64_t whole = room < n ? room : n;
  int64_t done = unit == 1 ? whole : whole / unit * unit;  // no division for bytes
  for (int64_t at = 0; at < done;) {
    const int chunk = static_cast<int>(done - at < (1 << 30) ? done - at : (1 << 30));
    out->Write(bytes + at, chunk);
    at += chunk;
  }
  for (; done < n; done += unit) out->Write(bytes + done, unit);
}
