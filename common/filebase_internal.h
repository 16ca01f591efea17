// Helpers the streams and the text tools share inside the library: the offset clamp of
// every Seek, the empty characters, a read that waits for a whole unit and a write that
// offers the rest again.
// Not part of the installed interface.
#ifndef DAXBASE_COMMON_FILEBASE_INTERNAL_H
#define DAXBASE_COMMON_FILEBASE_INTERNAL_H

#include <stdint.h>

#include "common/filebase.h"
#include "platform/syslog_internal.h"

// The offset every Seek reaches: off clamped into 0 .. size.
inline int64_t filebase_clamp_offset(int64_t off, int64_t size) {
  return off > size ? size : (off < 0 ? 0 : off);
}

// One of the empty characters (NUL, tab, line feed, carriage return, space), as a byte or
// a wide unit.
template <class U>
inline bool filebase_is_empty_unit(U u) {
  return u == 0 || u == '\t' || u == '\n' || u == '\r' || u == ' ';
}

// Hands the n bytes at p to move(bytes, count), a read or write that may move fewer
// bytes than asked, offering the rest again until all moved or a call moves nothing. The
// bytes moved.
template <class Byte, class Move>
inline int filebase_move_full(Byte *p, int n, Move move) {
  int done = 0;
  for (int got; done < n && (got = move(p + done, n - done)) > 0;) done += got;
  return done;
}

// Reads until n bytes arrived or a read moves nothing (a stream may hand over fewer bytes
// than asked, e.g. at a member boundary of a combined stream). The bytes read.
inline int filebase_read_full(CFileBase *s, void *buf, int n) {
  return filebase_move_full(static_cast<char *>(buf), n,
                            [s](char *p, int k) { return s->Read(p, k); });
}

// Offers the n bytes at p until all are taken or a write takes nothing (a stream may store
// fewer bytes than offered and the rest when offered again), as the stream copies do. The
// bytes taken.
inline int filebase_write_full(CFileBase *s, const void *p, int n) {
  return filebase_move_full(static_cast<const char *>(p), n,
                            [s](const char *q, int k) { return s->Write(q, k); });
}

#endif
