// Narrow and wide text seen through one interface, for the library's tools that are written
// once over their unit: a byte (compared unsigned) or a 4-byte wide unit (compared as a
// signed 32-bit value). Each member is the narrow or wide twin of one stream operation or
// one constant text. Not installed.
#ifndef DAXBASE_COMMON_TEXT_TRAITS_INTERNAL_H
#define DAXBASE_COMMON_TEXT_TRAITS_INTERNAL_H

#include <stdint.h>
#include <wchar.h>

#include "common/filebase.h"
#include "common/mem.h"
#include "platform/crt_linux.h"

struct NarrowText {
  typedef char Unit;
  static const int kUnit = 1;  // bytes per unit
  static const char *SplitSet(CFileBase *s) { return s->sp_chars; }
  static const char *DefaultSplitSet() { return CFileBase::kDefaultSplitChars; }
  static void SetSplitSet(CFileBase *s, const char *set) { s->SetSplitChars(set); }
  static char At(CFileBase *s, int64_t i) { return s->CharAt(i); }
  static void SetAt(CFileBase *s, int64_t i, char c) { s->SetChar(i, c); }
  static int64_t Len(CFileBase *s) { return s->StrLen(); }
  static int64_t Put(CFileBase *out, char c) { return out->Putc(c); }
  static int64_t PutAll(CFileBase *out, CFileBase *s) { return out->Puts(s); }
  static int64_t PutText(CFileBase *s, const char *t) { return s->Puts(t); }
  static int ReadString(CFileBase *s, CFileBase *out) { return s->ReadString(out); }
  static int ICmp(CFileBase *s, const char *t) { return s->StrICmp(t); }
  static void ReverseUnits(CFileBase *s, int64_t first, int64_t last) { s->Reverse(first, last); }
  static const char *View(CMem *m) { return m->CStr(); }
  static char Lower(char c) {
    return static_cast<char>(crt_tolower(static_cast<unsigned char>(c)));
  }
  static char Upper(char c) {
    return static_cast<char>(crt_toupper(static_cast<unsigned char>(c)));
  }
  static int Diff(char a, char b) {
    return static_cast<unsigned char>(a) - static_cast<unsigned char>(b);
  }
  static int64_t TextLength(const char *t) { return static_cast<int64_t>(crt_strlen(t)); }
  static int TextCmp(const char *a, const char *b, int case_sensitive) {
    return case_sensitive ? crt_strcmp(a, b) : crt_stricmp(a, b);
  }
  static const char *Comma() { return ","; }
  static const char *KeySeparators() { return ":,="; }
  static const char *ByteOrderMark() { return "\xEF\xBB\xBF"; }
  static const char *PathSeparators() { return "/\\"; }
  static const char *Dot() { return "."; }
  static const char *DotDot() { return ".."; }
};

struct WideText {
  typedef wchar_t Unit;
  static const int kUnit = FILEBASE_WCHAR_SIZE;
  static const wchar_t *SplitSet(CFileBase *s) { return s->sp_chars_w; }
  static const wchar_t *DefaultSplitSet() { return CFileBase::kDefaultSplitCharsW; }
  static void SetSplitSet(CFileBase *s, const wchar_t *set) { s->SetSplitCharsW(set); }
  static wchar_t At(CFileBase *s, int64_t i) { return s->CharAtW(i); }
  static void SetAt(CFileBase *s, int64_t i, wchar_t c) { s->SetCharW(i, c); }
  static int64_t Len(CFileBase *s) { return s->StrLenW(); }
  static int64_t Put(CFileBase *out, wchar_t c) { return out->PutcW(c); }
  static int64_t PutAll(CFileBase *out, CFileBase *s) { return out->PutsW(s); }
  static int64_t PutText(CFileBase *s, const wchar_t *t) { return s->PutsW(t); }
  static int ReadString(CFileBase *s, CFileBase *out) { return s->ReadStringW(out); }
  static int ICmp(CFileBase *s, const wchar_t *t) { return s->StrICmpW(t); }
  static void ReverseUnits(CFileBase *s, int64_t first, int64_t last) { s->ReverseW(first, last); }
  static const wchar_t *View(CMem *m) { return m->CStrW(); }
  static wchar_t Lower(wchar_t c) { return crt_tolwr_w(c); }
  static int Diff(wchar_t a, wchar_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
  }
  static int64_t TextLength(const wchar_t *t) { return crt_strlen_w(t); }
  static int TextCmp(const wchar_t *a, const wchar_t *b, int case_sensitive) {
    return case_sensitive ? crt_strcmp_w(a, b) : crt_stricmp_w(a, b);
  }
  static const wchar_t *Comma() { return L","; }
  static const wchar_t *KeySeparators() { return L":,="; }
  static const wchar_t *ByteOrderMark() { return L"\uFEFF"; }
  static const wchar_t *PathSeparators() { return L"/\\"; }
  static const wchar_t *Dot() { return L"."; }
  static const wchar_t *DotDot() { return L".."; }
};

// Spares templates the typename that a dependent T::Unit needs: UnitOf<NarrowText> is char,
// UnitOf<WideText> is wchar_t.
template <class T>
using UnitOf = typename T::Unit;

#endif
