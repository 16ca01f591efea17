// The Linux platform layer: memory, strings, number text, files, directories, time and
// identifiers. Everything else in the library reaches the system through these functions.
#include "platform/crt_linux.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/crt_syscall_internal.h"
#include "platform/syslog.h"
#include "platform/syslog_internal.h"

// Wall-clock reading and accumulated counter of crt_get_sys_timer.
static uint32_t _now_sys_timer = 0;
// Sum in milliseconds of the steps that crt_get_sys_timer accepted; as an unsigned 32-bit count it
// wraps to 0 after about 49.7 days of counted time.
static uint32_t _sys_timer = 0;
// Next identifier of crt_get_unique_id.
static int32_t _unique_id = 200000;

// A step of the wall clock of a day or more (or any step back) is not counted.
static const uint32_t kMaxTimerStep = 86399999;

// The result of call, made again while a signal interrupts it before it moved anything.
template <class Call>
static int uninterrupted(Call call) {
  ssize_t result;
  // errno is looked at only after a negative result, since a successful call may leave an old
  // EINTR there. A short transfer is returned as it is, so a caller that needs all n bytes has to
  // loop itself.
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return static_cast<int>(result);
}

extern "C" {

// ======== memory ========================================================================

void *crt_malloc(size_t n) { return CRT_SYS(malloc)(n); }

void crt_free(void *p) { CRT_SYS(free)(p); }

// The int counts of this group are widened to size_t, so they must not be negative: -1 would
// become the largest possible size.
void *crt_memset(void *dst, int c, int n) { return memset(dst, c, static_cast<size_t>(n)); }
void *crt_memcpy(void *dst, const void *src, int n) {
  return memcpy(dst, src, static_cast<size_t>(n));
}
void *crt_memmove(void *dst, const void *src, int n) {
  return memmove(dst, src, static_cast<size_t>(n));
}
int crt_memcmp(const void *a, const void *b, int n) { return memcmp(a, b, static_cast<size_t>(n)); }
const void *crt_memchr(const void *p, int c, size_t n) { return memchr(p, c, n); }
const void *crt_memmem(const void *hay, size_t n, const void *needle, size_t needle_len) {
  return memmem(hay, n, needle, needle_len);
}

// ======== number text ===================================================================

int64_t crt_atoi64(const char *str) { return strtoll(str, nullptr, 10); }

// The longest text is -9223372036854775808, 20 characters, so with the terminator buf needs 21
// bytes. The cast matches %lld where int64_t is a plain long.
int crt_int64_to_str(int64_t value, char *buf) {
  sprintf(buf, "%lld", static_cast<long long>(value));
  return 1;
}

int crt_fsize_to_str(int64_t size, char *buf) { return crt_int64_to_str(size, buf); }

// The device's long is 32 bits: the value saturates at the 32-bit limits on every host.
int64_t crt_str_to_fsize(const char *str) {
  // strtoll saturates at the 64-bit limits itself, so even a longer digit string ends at one of
  // the clamps below: "3000000000" gives 2147483647.
  long long v = strtoll(str, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return v;
}

int crt_vsprintf(char *buf, const char *fmt, va_list ap) { return vsprintf(buf, fmt, ap); }

int crt_vsnprintf(char *buf, int size, const char *fmt, va_list ap) {
  if (size <= 0) return 0;
  int n = vsnprintf(buf, static_cast<size_t>(size), fmt, ap);
  // A formatting error leaves an empty string, so the caller finds terminated text whenever size
  // is positive.
  if (n < 0) {
    buf[0] = 0;
    return 0;
  }
  // vsnprintf returns the length the whole text would have had, not what it stored. With size 8
  // and a 10-character text n is 10, while 7 characters and the terminator are in buf.
  return n < size ? n : size - 1;
}

// ======== narrow strings and characters =================================================

size_t crt_strlen(const char *s) { return strlen(s); }
char *crt_strcpy(char *dst, const char *src) { return strcpy(dst, src); }
char *crt_strncpy(char *dst, const char *src, size_t n) { return strncpy(dst, src, n); }
int crt_strcmp(const char *a, const char *b) { return strcmp(a, b); }
char *crt_strcat(char *dst, const char *src) { return strcat(dst, src); }
char *crt_strchr(const char *s, int c) { return const_cast<char *>(strchr(s, c)); }
int crt_stricmp(const char *a, const char *b) { return strcasecmp(a, b); }

// The C library's tables cover only -128 to 255, and a value outside would index past them; such
// values come back unchanged.
int crt_tolower(int c) { return (c < -128 || c > 255) ? c : tolower(c); }
int crt_toupper(int c) { return (c < -128 || c > 255) ? c : toupper(c); }
int crt_putchar(int c) { return putchar(c); }

// ======== wide strings ==================================================================

int crt_strlen_w(const wchar_t *s) {
  int n = 0;
  while (s[n]) n++;
  return n;
}

void crt_strcpy_w(wchar_t *dst, const wchar_t *src) {
  while ((*dst++ = *src++) != 0) {
  }
}

// The copy starts on dst's terminator and overwrites it; dst must have room for both texts and one
// zero.
void crt_strcat_w(wchar_t *dst, const wchar_t *src) { crt_strcpy_w(dst + crt_strlen_w(dst), src); }

// The difference of two units as a 32-bit signed value, computed without overflow.
static int unit_diff(wchar_t a, wchar_t b) {
  return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

static int compare_w(const wchar_t *a, const wchar_t *b, wchar_t (*fold)(wchar_t)) {
  for (;; a++, b++) {
    wchar_t ca = fold(*a), cb = fold(*b);
    // Equal units go on until both strings end together, which gives 0. When one ends first its
    // zero is compared with a real unit: "ab" against "abc" stops at the third unit with 0 - 99 =
    // -99.
    if (ca != cb || ca == 0) return unit_diff(ca, cb);
  }
}

static wchar_t same_unit(wchar_t c) { return c; }

int crt_strcmp_w(const wchar_t *a, const wchar_t *b) { return compare_w(a, b, same_unit); }
int crt_stricmp_w(const wchar_t *a, const wchar_t *b) { return compare_w(a, b, crt_tolwr_w); }

wchar_t crt_tolwr_w(wchar_t c) { return (c >= L'A' && c <= L'Z') ? c + 32 : c; }
wchar_t crt_toupr_w(wchar_t c) { return (c >= L'a' && c <= L'z') ? c - 32 : c; }

// ======== files =========================================================================

int crt_fopen(const char *path, const char *mode) {
  // Only r, w and + count, in either case for the letters; others, such as b, are ignored. So "rb"
  // opens read-only, "w" and "w+" create or empty the file for reading and writing, and "r+" opens
  // an existing file for both and keeps its content.
  bool read_mark = false, write_mark = false;
  for (const char *m = mode; *m; m++) {
    if (*m == 'r' || *m == 'R') read_mark = true;
    if (*m == 'w' || *m == 'W' || *m == '+') write_mark = true;
  }
  int flags = O_RDONLY;
  if (write_mark && !read_mark)
    flags = O_RDWR | O_CREAT | O_TRUNC;
  else if (write_mark && read_mark)
    flags = O_RDWR;
  // The permission bits matter only when O_CREAT makes a new file, and the process's umask reduces
  // them. O_LARGEFILE lets a 32-bit target open files beyond 2 GB.
  return CRT_SYS(open)(path, flags | O_LARGEFILE, 0666);
}

int crt_is_file_handle(int fp) { return fp >= 0 ? 1 : 0; }
int crt_fclose(int fp) { return CRT_SYS(close)(fp); }

int64_t crt_fseek(int fp, int64_t off, int origin) {
  static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // The check keeps origin inside the table above; -1 is also what a failed seek returns.
  if (origin < 0 || origin > 2) return -1;
  return CRT_SYS(lseek)(fp, off, whence[origin]);
}

int64_t crt_ftell(int fp) { return CRT_SYS(lseek)(fp, 0, SEEK_CUR); }

int crt_fread(int fp, void *dst, int n) {
  return uninterrupted([=] { return CRT_SYS(read)(fp, dst, static_cast<size_t>(n)); });
}

int crt_fwrite(int fp, const void *src, int n) {
  return uninterrupted([=] { return CRT_SYS(write)(fp, src, static_cast<size_t>(n)); });
}

// ======== what an open handle is ========================================================

int crt_is_dir_handle(int fp) {
  struct stat64 st;
  return CRT_SYS(fstat)(fp, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int crt_is_same_file(int a, int b) {
  struct stat64 sa, sb;
  // Inode numbers are unique only within one device, so both fields have to match.
  return CRT_SYS(fstat)(a, &sa) == 0 && CRT_SYS(fstat)(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
                 sa.st_ino == sb.st_ino
             ? 1
             : 0;
}

// ======== directories and the working directory =========================================

static const char *root_if_empty(const char *path) { return *path ? path : "/"; }

int crt_open_dir(const char *dir, crt_dir_info *info) {
  ASSERT_TEXT_RET(dir, "dir", 0);
  // A failed open stores null in the handle, which crt_dir_handle reports as -1.
  info->handle = CRT_SYS(opendir)(root_if_empty(dir));
  return info->handle ? 1 : 0;
}

int crt_read_dir(crt_dir_info *info) {
  // The 64-bit form: on a 32-bit target plain readdir fails (EOVERFLOW) on wide entries.
  // The end of the listing leaves errno 0; a failure sets it.
  errno = 0;
  struct dirent64 *entry = CRT_SYS(readdir)(static_cast<DIR *>(info->handle));
  if (!entry) return 0;
  // The entry is queried by its bare name: the listed directory is the working directory.
  struct stat64 st;
  // lstat describes a symbolic link itself instead of its target, so a recursive walk does not
  // follow links into a loop. If the query fails, for example because the entry has just been
  // removed, the entry is still reported, as a non-directory of size 0. The entries "." and ".."
  // are not filtered out, so a walker must skip them.
  if (CRT_SYS(lstat)(entry->d_name, &st) == 0) {
    info->is_dir = S_ISDIR(st.st_mode) ? 1 : 0;
    info->size = st.st_size;
  } else {
    info->is_dir = 0;
    info->size = 0;
  }
  // The length is capped at 255, so name and terminator fit the 256 bytes the caller must provide.
  size_t len = strnlen(entry->d_name, CRT_MAX_NAME_LEN);
  memcpy(info->name, entry->d_name, len);
  info->name[len] = 0;
  return 1;
}

// Returns closedir's own result, 0 for success, unlike the 1 for success of the functions around
// it. The handle keeps its old value, so a listing must be closed only once.
int crt_close_dir(crt_dir_info *info) {
  ASSERT_TEXT_RET(info->handle, "handle", 0);
  return CRT_SYS(closedir)(static_cast<DIR *>(info->handle));
}

// Tells callers to enter a directory before listing it, because crt_read_dir queries each entry by
// its bare name.
int crt_need_chdir_before_open(void) { return 1; }
char crt_get_path_splitor(void) { return '/'; }
wchar_t crt_get_path_splitor_w(void) { return L'/'; }

int crt_get_cur_dir(char *buf, int capacity) {
  // A capacity below 1 does not reach getcwd, where the cast would turn a negative one into a huge
  // size. getcwd gives null when the path and its terminator do not fit.
  char *p = capacity > 0 ? CRT_SYS(getcwd)(buf, static_cast<size_t>(capacity)) : nullptr;
  ASSERT_RET(p, 0);
  return static_cast<int>(strlen(p));
}

int crt_chdir(const char *dir) {
  ASSERT_RET(dir, 0);
  return CRT_SYS(chdir)(root_if_empty(dir)) == 0 ? 1 : 0;
}

// O_PATH: the handle only names the directory, so it needs no read permission on it.
int crt_open_cur_dir(void) { return CRT_SYS(open)(".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0); }

int crt_dir_handle(const crt_dir_info *info) {
  return info->handle ? dirfd(static_cast<DIR *>(info->handle)) : -1;
}

int crt_fchdir(int handle) { return CRT_SYS(fchdir)(handle) == 0 ? 1 : 0; }

// Read it directly after the call that failed, since later system calls may overwrite it.
int crt_get_error(void) { return errno; }

int crt_mkdir(const char *dir) { return CRT_SYS(mkdir)(dir, 0777) == 0 ? 1 : 0; }
int crt_rmdir(const char *dir) { return CRT_SYS(rmdir)(dir) == 0 ? 1 : 0; }
int crt_unlink(const char *path) { return CRT_SYS(unlink)(path) == 0 ? 1 : 0; }

// ======== time and identifiers ==========================================================

uint32_t crt_get_sys_timer(void) {
  struct timeval tv;
  CRT_SYS(gettimeofday)(&tv, nullptr);
  uint32_t reading = static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000u +
                                           static_cast<uint64_t>(tv.tv_usec) / 1000u);
  // Unsigned subtraction gives the true step even when the 32-bit reading wraps: from 4294967290
  // to 5 it is 11. A clock set back by one second gives 4294966296, far above kMaxTimerStep, so
  // one comparison rejects both backward steps and long jumps.
  uint32_t delta = reading - _now_sys_timer;
  // The reading is stored even when its step is dropped, so the next call measures from the
  // corrected clock.
  _now_sys_timer = reading;
  if (delta <= kMaxTimerStep) _sys_timer += delta;
  return _sys_timer;
}

int crt_msleep(int ms) {
  return CRT_SYS(usleep)(static_cast<useconds_t>(static_cast<uint32_t>(ms) * 1000u));
}

int crt_get_unique_id(void) {
  int32_t v = _unique_id;
  // Counting up wraps through the negative numbers to 0; this branch hands out 1 in its place and
  // continues with 2, so 0 is not given as an identifier.
  if (v == 0) {
    _unique_id = 2;
    return 1;
  }
  // The addition is unsigned because overflowing a signed int is undefined.
  _unique_id = static_cast<int32_t>(static_cast<uint32_t>(v) + 1u);
  return v;
}

int crt_rand(void) { return rand(); }

// ======== wide twins this platform does not support =====================================

#define CRT_UNSUPPORTED(ret) \
  do {                       \
    ASSERT(0);               \
    return ret;              \
  } while (0)

// Fails with -1 because 0 would pass crt_is_file_handle as a valid handle; the other twins fail
// with 0.
int crt_fopen_w(const wchar_t *, const wchar_t *) { CRT_UNSUPPORTED(-1); }
int crt_wvsprintf(wchar_t *, const wchar_t *, va_list) { CRT_UNSUPPORTED(0); }
int crt_chdir_w(const wchar_t *) { CRT_UNSUPPORTED(0); }
int crt_open_dir_w(const wchar_t *, crt_dir_info *) { CRT_UNSUPPORTED(0); }
int crt_read_dir_w(crt_dir_info *) { CRT_UNSUPPORTED(0); }
int crt_get_cur_dir_w(wchar_t *, int) { CRT_UNSUPPORTED(0); }
int crt_mkdir_w(const wchar_t *) { CRT_UNSUPPORTED(0); }
int crt_rmdir_w(const wchar_t *) { CRT_UNSUPPORTED(0); }

}  // extern "C"
