// The Lua module daxbase: the base library's text, settings, path and directory tools as
// one table of Lua functions (require "daxbase"). Each function is a thin layer over one
// library call: it checks its arguments (misuse raises an argument error), hands Lua's
// strings to the library as borrowed blocks with their lengths, and pushes the results as
// counted strings. Failures a script may expect return nil and a message.
//
// Lua raises its errors with a long jump, which must not cross a C++ frame that still holds
// objects: every function takes its arguments first, lets a helper do the library's work
// with its objects in the helper's own frame, and pushes the results after the helper has
// returned. The walk's callback runs under lua_pcall for the same reason.
#include "lua.hpp"

#include "common/closure.h"
#include "common/dirmgr.h"
#include "common/mem.h"
#include "common/misc.h"
#include "platform/crt_linux.h"
#include "daxbase_version.h"

namespace {

// Texts and paths the library keeps in its line buffers: longer ones would be cut.
constexpr int kLineSize = FILEBASE_LINE_BUF_SIZE;
// The largest block a CMem can hold.
constexpr size_t kMaxBlock = 0x7fffffff;

// Makes m a view of the caller's len bytes at p, readable (and writable unless is_const),
// of size size.
void Borrow(CMem *m, const char *p, size_t len, bool is_const, size_t size) {
  m->SetRawBuf(const_cast<char *>(p), static_cast<int>(len), is_const);
  m->SetSize(static_cast<int64_t>(size));
}

// A string argument the library reads as a zero-terminated text: one with a NUL byte
// inside would be cut at it, so that is an argument error.
const char *CheckText(lua_State *L, int arg, size_t *len) {
  const char *s = luaL_checklstring(L, arg, len);
  luaL_argcheck(L, crt_strlen(s) == *len, arg, "holds a NUL byte");
  return s;
}

// nil and the message of a failure a script may expect: 2 results.
int Failure(lua_State *L, const char *message) {
  lua_pushnil(L);
  lua_pushstring(L, message);
  return 2;
}

// The failure of a path the library would cut, or resolve without the working directory.
const char kPathFailure[] = "path too long, or no working directory";

// A string argument the library reads as a block with its length.
const char *CheckBlock(lua_State *L, int arg, size_t *len) {
  const char *s = luaL_checklstring(L, arg, len);
  luaL_argcheck(L, *len <= kMaxBlock, arg, "too long");
  return s;
}

// ======== convert ========================================================================

const char *const kCharsetNames[] = {"gbk", "utf8", nullptr};
const int kCharsets[] = {CHARSET_GBK, CHARSET_UTF8};

// The converted text's size, or -1 with *bad the offset of the first character that could
// not be converted (strict).
int64_t ConvertInto(const char *s, size_t len, int from, int to, bool strict, char *out,
                    size_t cap, int64_t *replaced, int64_t *bad) {
  CMem in, dst;
  Borrow(&in, s, len, true, len);
  Borrow(&dst, out, cap, false, 0);
  if (in.ConvertText(from, to, &dst, strict, replaced) < 0) {
    *bad = in.GetOffset();
    return -1;
  }
  return dst.GetSize();
}

// convert(s, from, to [, strict]) -> converted, replaced | nil, message, byte (1-based)
int Convert(lua_State *L) {
  size_t len;
  const char *s = CheckBlock(L, 1, &len);
  const int from = kCharsets[luaL_checkoption(L, 2, nullptr, kCharsetNames)];
  const int to = kCharsets[luaL_checkoption(L, 3, nullptr, kCharsetNames)];
  luaL_argcheck(L, from != to, 3, "the same charset as the text's");
  const bool strict = lua_toboolean(L, 4);
  // A GBK byte becomes at most three UTF-8 bytes (0x80 the euro sign, a bad byte U+FFFD);
  // no UTF-8 character takes more bytes in GBK.
  const size_t growth = to == CHARSET_UTF8 ? 3 : 1;
  luaL_argcheck(L, len <= kMaxBlock / growth, 1, "too long");
  luaL_Buffer b;
  char *out = luaL_buffinitsize(L, &b, len * growth);
  int64_t replaced = 0, bad = 0;
  const int64_t size = ConvertInto(s, len, from, to, strict, out, len * growth, &replaced, &bad);
  if (size < 0) {
    lua_pushnil(L);
    const lua_Integer byte = static_cast<lua_Integer>(bad) + 1;
    lua_pushfstring(L, "cannot convert the character at byte %I", byte);
    lua_pushinteger(L, byte);
    return 3;
  }
  luaL_pushresultsize(&b, static_cast<size_t>(size));
  lua_pushinteger(L, replaced);
  return 2;
}

// ======== setting ========================================================================

// The value's size in value (kLineSize bytes), or -1 when no line has the key.
int SettingInto(const char *text, size_t len, const char *key, size_t key_len,
                const char *separators, char *value) {
  CMem in, k, out;
  Borrow(&in, text, len, true, len);
  Borrow(&k, key, key_len, true, key_len);
  Borrow(&out, value, kLineSize, false, 0);
  if (!in.ReadKeyValue(&k, separators, &out)) return -1;
  return static_cast<int>(out.GetSize());
}

// setting(text, key [, separators]) -> value | nil
int Setting(lua_State *L) {
  size_t len, key_len, sep_len;
  const char *text = CheckBlock(L, 1, &len);
  const char *key = CheckText(L, 2, &key_len);
  const char *separators = luaL_optlstring(L, 3, ":,=", &sep_len);
  luaL_argcheck(L, crt_strlen(separators) == sep_len, 3, "holds a NUL byte");
  char value[kLineSize];
  const int size = SettingInto(text, len, key, key_len, separators, value);
  if (size < 0) {
    lua_pushnil(L);
  } else {
    lua_pushlstring(L, value, static_cast<size_t>(size));
  }
  return 1;
}

// ======== paths ==========================================================================

// path made absolute against base, or against the working directory when base is null (a
// relative base is itself taken from the working directory), "." and ".." resolved, written
// into out (kLineSize bytes). Its size, or -1 when it does not fit (a text the library would
// cut) or the working directory cannot be read.
int AbsPathInto(const char *path, size_t len, const char *base, size_t base_len, char *out) {
  CMem dir;
  Borrow(&dir, out, kLineSize, false, 0);
  if (!CDirMgr::IsAbsPath(path)) {
    if (base) {
      const int n = AbsPathInto(base, base_len, nullptr, 0, out);
      if (n < 0) return -1;
      dir.SetSize(n);
    } else if (!CDirMgr::GetCurDir(&dir)) {
      return -1;
    }
    dir.Seek(dir.GetSize());
    dir.Putc(CDirMgr::GetPathSplitor());
  }
  // The library joins the text to the root's separator in a buffer of kLineSize bytes.
  if (static_cast<size_t>(dir.GetSize()) + len + 1 > static_cast<size_t>(kLineSize)) return -1;
  dir.Write(path, static_cast<int>(len));
  if (!CDirMgr::ToAbsPath("", &dir)) return -1;
  return static_cast<int>(dir.GetSize());
}

// Pushes the absolute path in out (size n), the root being the separator, or nil and the
// message of a path that could not be resolved.
int PushAbsPath(lua_State *L, const char *out, int n) {
  if (n < 0) return Failure(L, kPathFailure);
  if (n == 0) {
    const char root = CDirMgr::GetPathSplitor();
    lua_pushlstring(L, &root, 1);
  } else {
    lua_pushlstring(L, out, static_cast<size_t>(n));
  }
  return 1;
}

// abspath(path [, base]) -> absolute path | nil, message
int AbsPath(lua_State *L) {
  size_t len, base_len = 0;
  const char *path = CheckText(L, 1, &len);
  const char *base = lua_isnoneornil(L, 2) ? nullptr : CheckText(L, 2, &base_len);
  char out[kLineSize];
  return PushAbsPath(L, out, AbsPathInto(path, len, base, base_len, out));
}

// The parts of path into dir, name and ext (kLineSize bytes each), their sizes in sizes[];
// 0 when the path is longer than the library's line buffer.
int SplitInto(const char *path, size_t len, char *dir, char *name, char *ext, int sizes[3]) {
  if (len > static_cast<size_t>(kLineSize)) return 0;
  CMem in;
  Borrow(&in, path, len, true, len);
  char *parts[3] = {dir, name, ext};
  const uint32_t selectors[3] = {DIRMGR_PART_DIR, DIRMGR_PART_NAME, DIRMGR_PART_EXT};
  for (int i = 0; i < 3; i++) {
    CMem out;
    Borrow(&out, parts[i], kLineSize, false, 0);
    CDirMgr::GetFileName(&in, &out, selectors[i]);
    sizes[i] = static_cast<int>(out.GetSize());
  }
  return 1;
}

// splitpath(path) -> dir, name, extension | nil, message
int SplitPath(lua_State *L) {
  size_t len;
  const char *path = CheckText(L, 1, &len);
  char dir[kLineSize], name[kLineSize], ext[kLineSize];
  int sizes[3] = {0, 0, 0};
  if (!SplitInto(path, len, dir, name, ext, sizes)) return Failure(L, "path too long");
  lua_pushlstring(L, dir, static_cast<size_t>(sizes[0]));
  lua_pushlstring(L, name, static_cast<size_t>(sizes[1]));
  lua_pushlstring(L, ext, static_cast<size_t>(sizes[2]));
  return 3;
}

// match(pattern, s) -> boolean
int Match(lua_State *L) {
  size_t pattern_len, len;
  const char *pattern = CheckText(L, 1, &pattern_len);
  const char *s = CheckText(L, 2, &len);
  lua_pushboolean(L, wild_match(pattern, s));
  return 1;
}

// 1 when every directory of path (taken from the working directory when relative) exists
// or was made; 0 when one could not be made (errno tells why), -1 when the path does not
// fit.
int MkdirsInto(const char *path, size_t len) {
  char out[kLineSize];
  const int n = AbsPathInto(path, len, nullptr, 0, out);
  if (n < 0) return -1;
  CMem dir;
  Borrow(&dir, out, kLineSize, false, static_cast<size_t>(n));
  return CDirMgr::CreateDirSuper(&dir);
}

// mkdirs(path) -> true | nil, message, errno
int Mkdirs(lua_State *L) {
  size_t len;
  const char *path = CheckText(L, 1, &len);
  const int made = MkdirsInto(path, len);
  if (made < 0) return Failure(L, kPathFailure);
  return luaL_fileresult(L, made, path);
}

// ======== walk ===========================================================================

// The closure's slot for the walk's state; SearchDir fills slots 0 to 4.
constexpr int kWalkSlot = DIRMGR_SLOT_SIZE + 1;
// The stack slots of walk: its three arguments, then the callback's error.
constexpr int kCallbackArg = 2;
constexpr int kErrorSlot = 4;

enum WalkState { kWalking, kStopped, kFailed };

struct Walk {
  lua_State *L;
  WalkState state;
};

// Called under lua_pcall with the callback and the closure: calls the callback with the
// entry's event, name, path, is_dir and size, and returns its first result.
int CallCallback(lua_State *L) {
  CClosure *c = static_cast<CClosure *>(lua_touserdata(L, 2));
  const int event = c->GetParamInt(0);
  lua_pushvalue(L, 1);
  lua_pushstring(L, event == DIRMGR_EVENT_FILE        ? "file"
                    : event == DIRMGR_EVENT_DIR_BEGIN ? "dir"
                                                      : "dir_end");
  lua_pushstring(L, static_cast<const char *>(c->GetParamPointer(DIRMGR_SLOT_NAME)));
  lua_pushstring(L, static_cast<const char *>(c->GetParamPointer(DIRMGR_SLOT_PATH)));
  lua_pushboolean(L, c->GetParamInt(DIRMGR_SLOT_IS_DIR));
  lua_pushinteger(L, c->GetParamInt64(DIRMGR_SLOT_SIZE));
  lua_call(L, 5, 1);
  return 1;
}

// SearchDir's closure. Nothing here raises: the three values pushed take no memory and
// walk reserved the stack for them. Once the callback returned false or raised, the rest
// of the walk goes by without calling it (SearchDir cannot be stopped); the error waits
// in walk's error slot.
int OnEntry(CClosure *c) {
  Walk *w = static_cast<Walk *>(c->GetParamPointer(kWalkSlot));
  if (w->state != kWalking) return 0;
  lua_State *L = w->L;
  lua_pushcfunction(L, CallCallback);
  lua_pushvalue(L, kCallbackArg);
  lua_pushlightuserdata(L, c);
  if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
    lua_replace(L, kErrorSlot);
    w->state = kFailed;
    return 0;
  }
  if (lua_isboolean(L, -1) && !lua_toboolean(L, -1)) w->state = kStopped;
  lua_pop(L, 1);
  return 0;
}

// Walks dir, reporting to the callback: SearchDir's result, or -1 when the callback raised.
int WalkDir(lua_State *L, const char *dir, bool recursive) {
  Walk w = {L, kWalking};
  CClosure closure(OnEntry);
  closure.SetParamPointer(kWalkSlot, &w);
  const int result = CDirMgr::SearchDir(dir, recursive, &closure);
  return w.state == kFailed ? -1 : result;
}

// walk(dir, callback [, recursive]) -> true | nil, message [, errno]; raises the callback's
// error once the walk has ended and the working directory is restored.
int WalkLua(lua_State *L) {
  size_t len;
  const char *dir = CheckText(L, 1, &len);
  luaL_argcheck(L, len > 0, 1, "empty path");
  luaL_checktype(L, kCallbackArg, LUA_TFUNCTION);
  const bool recursive = lua_toboolean(L, 3);
  // The walk would refuse it without a system error to tell.
  if (len >= static_cast<size_t>(kLineSize)) return Failure(L, "path too long");
  lua_settop(L, kErrorSlot - 1);
  lua_pushnil(L);
  luaL_checkstack(L, 3, "walk");
  const int result = WalkDir(L, dir, recursive);
  if (result < 0) {
    lua_settop(L, kErrorSlot);
    return lua_error(L);
  }
  return luaL_fileresult(L, result, dir);
}

const luaL_Reg kFunctions[] = {
    {"convert", Convert}, {"setting", Setting}, {"walk", WalkLua},   {"abspath", AbsPath},
    {"splitpath", SplitPath}, {"match", Match}, {"mkdirs", Mkdirs}, {nullptr, nullptr},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int luaopen_daxbase(lua_State *L) {
  luaL_newlib(L, kFunctions);
  lua_pushliteral(L, DAXBASE_VERSION_STRING);
  lua_setfield(L, -2, "version");
  return 1;
}
