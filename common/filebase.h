/// \file
/// CFileBase: the abstract byte stream the whole library rests on. A stream has a signed
/// 64-bit size and offset and eight virtual operations; everything else here (characters,
/// transfers and editing, the tokenizer, comparison, search, encodings, settings) is written
/// once on those eight and behaves the same on every stream, a user's own subclass included.
/// Wide (W) members move 4-byte units; offsets and sizes stay in bytes.
///
/// Results handed back are the caller's to keep only where a member says so: texts go into
/// a stream the caller passes (and owns), and every pointer a stream returns (its name, its
/// user data) stays owned by whoever owned it before.
///
/// An output stream is emptied first and then holds only what it takes. A CMem takes at most
/// its capacity (Malloc(n): n + 4 bytes) and cuts the rest, with no sign but its size; a
/// CMemFile grows as needed (up to its page limit); a CFile grows with the file. A CMem with
/// no block (Empty: constructed and never given one) takes nothing, and the only sign is the
/// soft assertion "!this->mIsConst" of its write. A reader's result tells what it found, not
/// what the output held.
#ifndef DAXBASE_COMMON_FILEBASE_H
#define DAXBASE_COMMON_FILEBASE_H

#include <stdint.h>
#include <wchar.h>

#include "common/heapobject.h"
#include "platform/crt_linux.h"
#include "platform/syslog.h"

/// Stack buffers of bulk copies between streams and files.
#define FILEBASE_CHUNK_SIZE 32768
/// Formatting buffers of Printf and Log (bytes) and of PrintfW (wide units).
#define FILEBASE_PRINTF_BUF_SIZE 32768
/// Scratch text (lines, words, list items, paths) lives in stack buffers of this size.
#define FILEBASE_LINE_BUF_SIZE 4096
/// Spaces per level of log_level (Log, CMem::Print).
#define FILEBASE_INDENT_WIDTH 4
/// Bytes of one wide character (wchar_t) in the stream.
#define FILEBASE_WCHAR_SIZE 4

/// @name Character sets of ConvertText
///@{
#define CHARSET_GBK 1   ///< GBK: code page 936, the single byte 0x80 being the euro sign
#define CHARSET_UTF8 2  ///< UTF-8
#define CHARSET_WIDE 3  ///< wide text: 4-byte units holding code points
///@}

/// The abstract stream: eight virtual operations and everything written on them.
class CFileBase : public CHeapObject {
 public:
  const wchar_t *sp_chars_w;  ///< wide split set (borrowed)
  char *file_name;            ///< owned, traced; null when none
  const char *sp_chars;       ///< narrow split set (borrowed)
  void *user_data;            ///< kept for the caller, never interpreted
  int log_level;              ///< indentation depth of Log, never negative

  /// The default split set, narrow and wide (36 entries, 34 distinct characters).
  static const char kDefaultSplitChars[];
  static const wchar_t kDefaultSplitCharsW[];  ///< The default split set in wide units.

  CFileBase();
  virtual ~CFileBase();
  CFileBase(const CFileBase &) = delete;  ///< two owners of one name would free it twice
  CFileBase &operator=(const CFileBase &) = delete;

  /// @name The eight virtual operations, in slot order
  /// A stream is these eight operations: every other member reaches the data only through
  /// them, so a subclass that keeps the contract below gets the whole interface. Offsets
  /// and sizes are in bytes, and the offset always lies between 0 and the size.
  ///@{

  /// The current offset, between 0 and GetSize().
  virtual int64_t GetOffset() = 0;
  /// The number of bytes in the stream. It may be computed afresh on each call (a combined
  /// stream sums its members), so the members call it rather than keep the value.
  virtual int64_t GetSize() = 0;
  /// Copies up to n bytes from the offset into buf and moves the offset past them.
  ///
  /// A short count is allowed anywhere, not only at the end: a combined stream stops at
  /// each member boundary. Callers that need n bytes read on until they have them
  /// (the wide readers do, for each 4-byte unit); a 0 is taken as the end, so a stream
  /// returns 0 only when nothing can be read. n <= 0 reads nothing and returns 0.
  /// \return the bytes copied, 0 at the end.
  virtual int Read(void *buf, int n) = 0;
  /// Copies up to n bytes from buf to the offset and moves the offset past them, growing
  /// the size to cover them as far as the stream's own rule goes (a CMem up to its
  /// capacity, a CMemFile as far as pages can be added, a CFile as the file grows, a
  /// CCombFile never).
  ///
  /// A short count means the stream could take no more: the members do not write the
  /// rest again, and the copies stop at the first write that stores nothing. n <= 0
  /// writes nothing and returns 0.
  /// \return the bytes stored.
  virtual int Write(const void *buf, int n) = 0;
  /// Asks for the size n; each stream states which sizes it takes. A refused call
  /// returns 0 and changes nothing, the offset included; after a successful one the
  /// offset is 0 (the copies write from there).
  /// \return 1, or 0 when refused.
  virtual int SetSize(int64_t n) = 0;
  /// Moves the offset to off clamped into 0..GetSize() and returns the offset reached.
  /// Never fails: any value is taken, and the members rely on that (they seek to INT64_MAX
  /// for the end, and backward steps may pass a negative offset).
  virtual int64_t Seek(int64_t off) = 0;
  /// Asks the stream to grow its size by n bytes (a negative n shrinks it, not below 0,
  /// where the stream allows that). The offset stays where it is, unless the new size lies
  /// below it: then it follows the size down, so it never lies past the end. A stream may
  /// grow less than asked, or not at all (a CFile grows only by writing), so a caller that
  /// needs the room checks GetSize() afterwards, as Insert and LoadFile do.
  /// \return 0 when the stream knows it fell short (a CMemFile that could not add a
  /// page), else 1; a 1 does not promise the size asked for.
  virtual int AddBlock(int64_t n) = 0;
  /// The most bytes the stream can hold at present: a CMem's capacity, a CMemFile's page
  /// index limit. A stream without a limit of its own answers its size (a CFile, a
  /// CCombFile), so the answer is not room left to write.
  virtual int64_t GetMaxSize() = 0;
  ///@}

  /// @name Lifecycle
  ///@{
  int Init();     ///< default attributes; an existing name is dropped, not freed
  int Destroy();  ///< frees the name (traced)
  ///@}

  /// @name Characters and strings
  /// Readers read at the offset and writers write there, each leaving the offset after the
  /// bytes it moved; StrCat writes at the end.
  ///@{
  char Getc();                    ///< 0 and no move when nothing can be read
  int64_t Putc(char c);           ///< the count Write reported
  char UnGetc();                  ///< steps back one byte and returns it; 0 at offset 0
  char CharAt(int64_t i);         ///< offset unchanged; 0 past the end
  int SetChar(int64_t i, char c); ///< offset unchanged
  /// The last byte; without include_empty the last one that is not an empty character (the
  /// first byte when all are). 0 for an empty stream; offset unchanged.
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
  wchar_t GetLastCharW(bool include_empty);  ///< the same over the last 4-byte unit
  int64_t StrLenW();

  int64_t Puts(const char *str);  ///< null writes nothing and returns 0
  int StrCat(const char *str);    ///< appends at the end; 1
  int StrCpy(const char *str);    ///< replaces the contents with the text
  /// Cuts the text to the 32768-byte buffer; a null format is a soft assertion and
  /// formats as the empty text.
  int64_t Printf(const char *format, ...);
  /// As Printf, indented by log_level and ending in "\r\n"; 1.
  int64_t Log(const char *format, ...);

  int64_t PutsW(const wchar_t *str);
  int StrCatW(const wchar_t *str);
  int StrCpyW(const wchar_t *str);
  int64_t PrintfW(const wchar_t *format, ...);  ///< no wide formatting here: writes nothing, 0
  ///@}

  /// @name Attributes
  /// The name is the stream's own (a copy); the user data is the caller's and is never
  /// interpreted or freed.
  ///@{
  int SetFileName(const char *name);  ///< a copy; null clears the name
  const char *GetFileName();  ///< the stream's own copy, null when none; kept until replaced
  int SetUserData(void *p);
  void *GetUserData();
  int SetLogLevel(int level);
  int GetLogLevel();
  int IncLogLevel(int delta);
  ///@}

  /// @name Transfers and editing
  /// Copies run in FILEBASE_CHUNK_SIZE pieces and stop at the first read or write that
  /// moves nothing (a write that stores part of a piece is given the rest again); results
  /// are the bytes actually moved. A null stream argument is a soft assertion naming it
  /// and gives 0.
  ///@{
  /// size bytes of file from its position start, written at this stream's offset; file's
  /// offset is restored, this one ends after the last byte written.
  int64_t WriteFile(CFileBase *file, int64_t start, int64_t size, void *buf, int buf_size);
  int64_t WriteFile(CFileBase *file, int64_t start, int64_t size);
  int64_t WriteFile(CFileBase *file);  ///< all of file
  /// size bytes of this stream from position start, written at file's offset; this stream's
  /// offset ends after the last byte read (not restored), file's after the last written.
  int64_t WriteToFile(CFileBase *file, int64_t start, int64_t size, void *buf, int buf_size);
  int64_t WriteToFile(CFileBase *file, int64_t start, int64_t size);
  int64_t WriteToFile(CFileBase *file, int64_t size);  ///< the first size bytes
  int64_t WriteToFile(CFileBase *file);                ///< all of this stream
  /// To the handle at its file position: bytes stored, stopping at a failed write. Handle 0
  /// is refused with the soft assertion "fp".
  int64_t WriteToFile(int fp, int64_t start, int64_t size);
  /// Creates or empties the file ("wb+"); -1 when it cannot be opened.
  int64_t WriteToFile(const char *path, int64_t start, int64_t size);
  int64_t WriteToFile(const char *path);
  /// Replaces the content by the whole file: on 1 the stream holds exactly the file's bytes,
  /// offset 0. 0 for handle 0, an unopenable path, a directory (nothing allocated then), or
  /// when the stream could not take every byte. The stream's name is not set.
  int LoadFile(int fp);
  int LoadFile(const char *path);

  /// The whole of the argument stream as a string, its offset left as it was.
  int64_t Puts(CFileBase *file_str);  ///< at the offset; the count written
  int StrCat(CFileBase *file);        ///< at the end
  int StrCpy(CFileBase *file);        ///< replaces the contents; offset after them
  int64_t PutsW(CFileBase *file_str); ///< whole units only
  int StrCatW(CFileBase *file);
  int StrCpyW(CFileBase *file);

  /// len bytes of file from its position start (no more than it holds), inserted at the
  /// offset, which ends after them. 0, with nothing changed, when there is nothing to insert
  /// or this stream cannot grow by len.
  int Insert(CFileBase *file, int64_t start, int64_t len);
  int Insert(CFileBase *file);  ///< all of file
  /// Removes n bytes at the offset (no more than follow it); the offset is 0 afterwards.
  /// 0, with nothing changed, when nothing follows or the stream refuses the move or keeps
  /// its size (then the offset stays).
  int Delete(int64_t n);
  int DeleteLast(int64_t n);     ///< SetSize(size - n); 1 also when that is refused
  /// The size becomes at least offset + n (never smaller); the offset is 0 afterwards.
  int ExpandFromOff(int64_t n);
  int FillBlock(int64_t count, char ch);  ///< count bytes of ch at the offset; it ends after them
  int Reverse(int64_t start, int64_t end);   ///< bytes start..end, both included; offset kept
  int ReverseW(int64_t start, int64_t end);  ///< units start..end
  /// Leftmost match of file_bin's bytes at or after the offset: its position, this stream's
  /// offset just after it; -1 with the offset at the end when there is none.
  int64_t SearchBin(CFileBase *file_bin);
  ///@}

  /// @name Tokenizer
  /// Readers work from the offset and write their token into file, emptied first (SetSize(0));
  /// a null file is a soft assertion "file" and gives 0. The split set is borrowed, never
  /// copied. NUL and line feed always end a word; a split character or a line feed alone
  /// is a word of its own; the empty characters are NUL, tab, line feed, CR and space.
  ///@{
  int SetSplitChars(const char *chars);  ///< stores the caller's pointer; null changes nothing
  int SetDefaultSpChars();
  int IsSpChar(char ch);                 ///< 1 for NUL, line feed and members of the split set
  static int IsEmptyChar(char ch);
  int SkipEmptyChars();                  ///< stops on the first other byte, not consumed
  int SkipEmptyChars_Reverse();          ///< stops just after the nearest other byte, or at 0
  /// The word at the offset, nothing skipped: bytes taken (0 at the end or on a NUL, which is
  /// consumed); the offset stands on the byte that ended the word.
  int64_t ReadWordWithEmptyChar(CFileBase *file);
  int64_t ReadWord(CFileBase *file);     ///< skips empty characters first
  /// The word ending at the offset, in reading order; the offset ends on its first byte.
  int64_t ReadWordWithEmptyChar_Reverse(CFileBase *file);
  int64_t ReadWord_Reverse(CFileBase *file);
  /// The next word of word characters, passing over empty and split characters; 1 or 0.
  int ReadString(CFileBase *file);
  int ReadString_Reverse(CFileBase *file);
  /// One line; the line feed is consumed, carriage returns dropped. 0 at the end, with file
  /// keeping what it held.
  int ReadLine(CFileBase *file);
  int ReadLine_Reverse();                ///< to the start of the line ending at the offset
  int ReadLine_Reverse(CFileBase *file); ///< that line into file; the offset stays at its start
  int Dump();  ///< each line as a located message, cut to the log's buffer; offset kept
  /// Up to the first unescaped end character (consumed, not stored); escapes are copied.
  /// 1, also at the end of the stream.
  int ReadQuoteStr(char escape, char end, CFileBase *file);
  int ReadCStr(CFileBase *file);         ///< ReadQuoteStr('\\', '"', file)
  /// The rest of the stream into file: bytes copied; the offset ends at the end, or just
  /// after the chunk a full file refused.
  int64_t ReadLeftStr(CFileBase *file, int skip_empty);
  /// The whole stream into file with every split character turned into a line feed; the
  /// number of line feeds written. This stream's offset ends at its end.
  int64_t Split(CFileBase *file);

  /// Wide twins: 4-byte units, the wide split set, counts in units (ReadLeftStrW: bytes).
  /// Forward readers never read a trailing part of a unit (fewer than 4 bytes) as a unit;
  /// backward readers step back 4 bytes from wherever the offset stands.
  int SetSplitCharsW(const wchar_t *chars);
  int SetDefaultSpCharsW();
  int IsSpCharW(wchar_t ch);
  int IsEmptyCharW(wchar_t ch);
  int SkipEmptyCharsW();
  int SkipEmptyCharsW_Reverse();
  int64_t ReadWordWithEmptyCharW(CFileBase *file);
  int64_t ReadWordW(CFileBase *file);
  int64_t ReadWordWithEmptyCharW_Reverse(CFileBase *file);
  int64_t ReadWordW_Reverse(CFileBase *file);
  int ReadStringW(CFileBase *file);
  int ReadStringW_Reverse(CFileBase *file);
  int ReadLineW(CFileBase *file);
  int ReadLine_ReverseW();
  int ReadLine_ReverseW(CFileBase *file);  ///< 1 whatever the line read gave; 0 for a null file
  /// Line number index (from 0 at the start) into file, the offset after it; 0 with file
  /// emptied when there is no such line.
  int ReadLineW(int64_t index, CFileBase *file);
  int64_t ReadLeftStrW(CFileBase *file, int skip_empty);
  int64_t SplitW(CFileBase *file);
  ///@}

  /// @name Comparison
  /// The whole content (0 .. size) is the string; a NUL is an ordinary byte. Bytes compare
  /// unsigned, wide units as signed 32-bit values; folding is crt_tolower (crt_tolwr_w).
  /// A null stream or text is a soft assertion naming the argument and gives 0. The tests
  /// do not restore offsets: each stream's offset is left where the test stopped reading.
  ///@{
  /// 0 when equal, else the first difference, or the difference of the lengths when one is
  /// a prefix of the other. Both offsets end after the last units compared.
  int StrCmp(CFileBase *file);
  int StrCmp(const char *str);
  int StrICmp(CFileBase *file);
  int StrICmp(const char *str);
  /// 1 when the content (after leading empty characters when skip_empty) begins with file_str;
  /// an empty file_str always matches.
  int StartWith(CFileBase *file_str, int case_sensitive, int skip_empty);
  int StartWith(const char *str, int case_sensitive, int skip_empty);
  /// 1 when the content (without trailing empty characters when skip_empty) ends with
  /// file_str; an empty file_str never matches.
  int EndWith(CFileBase *file_str, int case_sensitive, int skip_empty);
  int EndWith(const char *str, int case_sensitive, int skip_empty);
  int Trim();    ///< removes empty characters at both ends in place; the offset is SetSize's
  int StrLwr();  ///< in place; offset kept
  int StrUpr();

  int StrCmpW(CFileBase *file);
  int StrCmpW(const wchar_t *str);
  int StrICmpW(CFileBase *file);
  int StrICmpW(const wchar_t *str);
  int StartWithW(CFileBase *file_str, int case_sensitive, int skip_empty);
  int StartWithW(const wchar_t *str, int case_sensitive, int skip_empty);
  int EndWithW(CFileBase *file_str, int case_sensitive, int skip_empty);
  int EndWithW(const wchar_t *str, int case_sensitive, int skip_empty);
  int TrimW();
  int StrLwrW();  ///< the offset is 0 afterwards
  ///@}

  /// @name Search and replace
  ///@{
  /// Position of the first match at or after the offset, or -1 (null str, at the end, no
  /// match; no match leaves the offset at the end). A found match leaves the offset one
  /// byte past the match's end (or at the end of the stream), so a loop that finds every
  /// match seeks to the position plus the text's length before searching again; without
  /// that seek a match that directly follows another is missed. whole_word: the match must
  /// not touch word characters, unless it begins with one that is not a word character.
  int64_t SearchStr(const char *str, int case_sensitive, int whole_word);
  /// new_file gets this stream with every match from the offset on replaced by new_str (a
  /// null new_str removes them); an empty str copies the stream unchanged. This stream is
  /// not changed and its offset ends at its end. 0 for a null new_file or str, or when
  /// new_file is this stream.
  int ReplaceStr(const char *str, const char *new_str, int case_sensitive, int whole_word,
                 CFileBase *new_file);
  /// Unit index of the match; the search starts at the first whole unit at or after the offset.
  int64_t SearchStrW(const wchar_t *str, int case_sensitive, int whole_word);
  int ReplaceStrW(const wchar_t *str, const wchar_t *new_str, int case_sensitive,
                  int whole_word, CFileBase *new_file);
  ///@}

  /// @name Character encodings
  /// Each reader takes one character at the offset and moves the offset past its bytes;
  /// ConvertText takes all of them from the offset on.
  ///@{
  /// One GBK character into letter (3 bytes: one or two character bytes, then zeros); its
  /// byte count, 1 with an empty letter at the end, 0 for a null letter. Only 0x81..0xFE
  /// lead two bytes (0x80 is the one-byte euro sign).
  int Getc_GB(char *letter);
  /// One UTF-8 sequence into utf8 (up to 5 bytes, zero-terminated), its length told by the
  /// lead byte alone; missing bytes are 0. 1 to 4, or 0 for a null utf8.
  int Getc_Utf8(char *utf8);
  /// The text from the offset to the end, read in the character set from and written at
  /// out's offset in the set to (CHARSET_*): the number of characters written. A U+FEFF
  /// first character (the UTF-8 byte-order mark EF BB BF, or the wide unit) is skipped;
  /// none is ever written. Each character that cannot be read (an undefined GBK code, a GBK
  /// lead byte without a valid trail byte, a maximal ill-formed subpart of UTF-8, a wide
  /// unit that is not a scalar value, bytes cut short at the end) is written as U+FFFD, or
  /// '?' in GBK, as is a character GBK lacks; *replaced (when replaced is not null) gets the
  /// number of such replacements. With strict, the first of them ends the conversion: -1,
  /// with the offset at that character's first byte and out holding what came before it.
  /// Otherwise the offset ends at the end. Output goes to out in batches, the rest of one
  /// offered again after a write that took part of it; when a write takes nothing, the
  /// conversion stops there: the result counts the characters out took whole, the offset is
  /// after the last of them and so is out's (the bytes out took of the next one lie past
  /// it). A null out, out being this stream, or from and to not two different sets, is a
  /// soft assertion and -1. The runs of bytes the library's own streams hold in memory are
  /// read in place; any other stream, and a CFile without a read window (SetBufSize), is
  /// read one byte per Read.
  int64_t ConvertText(int from, int to, CFileBase *out, int strict, int64_t *replaced);
  ///@}

  /// @name Settings
  ///@{
  /// The value of the first line, from the start of the stream, whose key equals file_key
  /// (case ignored) and whose separator is accepted. split_chars both ends the key and, as a
  /// comma list, names the accepted separators. The value keeps its trailing spaces; a line
  /// longer than FILEBASE_LINE_BUF_SIZE bytes is cut to them. 0 with file_value empty when
  /// no line matches; the offset ends after the matching line, or at the end. A byte-order
  /// mark at the very start (EF BB BF; the unit U+FEFF in the wide form) is skipped.
  /// A value longer than file_value can take is cut and the result is still 1: a CMem with
  /// Malloc(4) holds the first 8 bytes (its capacity), and its CStr() shows 7 of them, a
  /// full block giving its last byte to the terminator. An Empty CMem takes nothing.
  int ReadKeyValue(CFileBase *file_key, const char *split_chars, CFileBase *file_value);
  int ReadKeyValue(const char *key, CFileBase *file_value);  ///< separators ":,="
  /// 1 when str equals an item of the comma list; items keep their spaces and are compared
  /// cut to FILEBASE_LINE_BUF_SIZE - 1 bytes. A null str or list is a soft assertion, 0.
  static int InStrList(const char *str, const char *list, int case_sensitive);

  int ReadKeyValueW(CFileBase *file_key, const wchar_t *split_chars, CFileBase *file_value);
  int ReadKeyValueW(const wchar_t *key, CFileBase *file_value);
  static int InStrListW(const wchar_t *str, const wchar_t *list, int case_sensitive);
  ///@}
};

#endif
