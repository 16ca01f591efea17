// CFileBase: the abstract byte stream the whole library rests on. A stream has a signed
// 64-bit size and offset and eight virtual operations; everything else here (characters,
// transfers and editing, the tokenizer, comparison, search, encodings, settings) is written
// once on those eight and behaves the same on every stream, a user's own subclass included.
// Wide (W) members move 4-byte units; offsets and sizes stay in bytes.
#ifndef DAXBASE_COMMON_FILEBASE_H
#define DAXBASE_COMMON_FILEBASE_H

#include <stdint.h>
#include <wchar.h>

#include "platform/crt_linux.h"
#include "platform/syslog.h"

// Stack buffers of bulk copies between streams and files.
#define FILEBASE_CHUNK_SIZE 32768
// Formatting buffers of Printf and Log (bytes) and of PrintfW (wide units).
#define FILEBASE_PRINTF_BUF_SIZE 32768
// Scratch text (lines, words, list items, paths) lives in stack buffers of this size.
#define FILEBASE_LINE_BUF_SIZE 4096

class CFileBase {
 public:
  const wchar_t *sp_chars_w;  // wide split set (borrowed)
  char *file_name;            // owned, traced; null when none
  const char *sp_chars;       // narrow split set (borrowed)
  void *user_data;            // kept for the caller, never interpreted
  int log_level;              // indentation depth of Log, never negative

  // The default split set, narrow and wide (36 entries, 34 distinct characters).
  static const char kDefaultSplitChars[];
  static const wchar_t kDefaultSplitCharsW[];

  CFileBase();
  virtual ~CFileBase();

  // ---- the eight virtual operations, in slot order --------------------------------
  virtual int64_t GetOffset() = 0;
  virtual int64_t GetSize() = 0;
  virtual int Read(void *buf, int n) = 0;         // count read; 0 at the end
  virtual int Write(const void *buf, int n) = 0;  // count written
  virtual int SetSize(int64_t n) = 0;             // 0 when refused; success leaves offset 0
  virtual int64_t Seek(int64_t off) = 0;          // clamps into 0..size; returns the offset
  virtual int AddBlock(int64_t n) = 0;            // grow the size by n, as far as it can
  virtual int64_t GetMaxSize() = 0;

  // ---- lifecycle ------------------------------------------------------------------
  int Init();     // default attributes; an existing name is dropped, not freed
  int Destroy();  // frees the name (traced)

  // ======== characters =============================================================
  char Getc();                    // 0 and no move when nothing can be read
  int64_t Putc(char c);           // the count Write reported
  char UnGetc();                  // steps back one byte and returns it; 0 at offset 0
  char CharAt(int64_t i);         // offset unchanged; 0 past the end
  int SetChar(int64_t i, char c); // offset unchanged
  char GetLastChar(bool include_empty);
  int64_t SeekEnd();
  int64_t SeekBack(int64_t n);
  bool IsEnd();
  int64_t StrLen();

  wchar_t GetcW();
  int64_t PutcW(wchar_t c);
  wchar_t UnGetcW();
  wchar_t CharAtW(int64_t i);
  int SetCharW(int64_t i, wchar_t c);
  wchar_t GetLastCharW(bool include_empty);
  int64_t StrLenW();

  int64_t Puts(const char *str);  // null writes nothing and returns 0
  int StrCat(const char *str);    // appends at the end; 1
  int StrCpy(const char *str);    // replaces the contents with the text
  int64_t Printf(const char *format, ...);  // cut to the 32768-byte buffer
  int64_t Log(const char *format, ...);     // indented by log_level, ends in "\r\n"; 1

  int64_t PutsW(const wchar_t *str);
  int StrCatW(const wchar_t *str);
  int StrCpyW(const wchar_t *str);
  int64_t PrintfW(const wchar_t *format, ...);  // no wide formatting here: writes nothing, 0

  // ---- attributes -----------------------------------------------------------------
  int SetFileName(const char *name);  // a copy; null clears the name
  const char *GetFileName();
  int SetUserData(void *p);
  void *GetUserData();
  int SetLogLevel(int level);
  int GetLogLevel();
  int IncLogLevel(int delta);

  // ======== transfers and editing ==================================================

  // ======== tokenizer ==============================================================

  // ======== comparison =============================================================

  // ======== search =================================================================

  // ======== encodings ==============================================================
  int Getc_GB(char *letter);   // one GBK character into letter; its byte count
  int Getc_Utf8(char *utf8);   // one UTF-8 character into utf8; its byte count

  // ======== settings ===============================================================
};

#endif
