// The platform layer: the only seam between the portable library and the operating system.
// Every other unit reaches libc and POSIX through these crt_ functions: memory and string
// operations, number text, unbuffered file handles, directory listing, the working
// directory, time, identifiers, sockets, host-name resolution, threads and mutexes.
// This is the Linux form: narrow paths only; the wide path twins exist and always fail.
#ifndef DAXBASE_PLATFORM_CRT_LINUX_H
#define DAXBASE_PLATFORM_CRT_LINUX_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <wchar.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/types.h>

// A Linux file name is at most 255 bytes; crt_read_dir copies at most this many plus the
// terminator into the caller's buffer.
#define CRT_MAX_NAME_LEN 255

extern "C" {

// ---- memory -------------------------------------------------------------------------
// Heap requests of the library. crt_malloc returns null when the system refuses, or when
// the test override crt_malloc_fail_hook is set and answers non-zero for this size.
void *crt_malloc(size_t n);
void crt_free(void *p);
extern int (*crt_malloc_fail_hook)(size_t n);

void *crt_memset(void *dst, int c, int n);
void *crt_memcpy(void *dst, const void *src, int n);  // regions must not overlap
void *crt_memmove(void *dst, const void *src, int n); // regions may overlap
int crt_memcmp(const void *a, const void *b, int n);

// ---- number text --------------------------------------------------------------------
int64_t crt_atoi64(const char *str);                  // strtoll rules, base 10
int crt_int64_to_str(int64_t value, char *buf);       // "%lld"; 21 bytes are enough; 1
int crt_fsize_to_str(int64_t size, char *buf);        // as crt_int64_to_str
int64_t crt_str_to_fsize(const char *str);            // 32-bit strtol rules, saturating
int crt_vsprintf(char *buf, const char *fmt, va_list ap);  // no bound
// Bounded form: writes at most size bytes with the terminator, cutting what does not fit;
// returns the number of characters stored (not counting the terminator).
int crt_vsnprintf(char *buf, int size, const char *fmt, va_list ap);

// ---- narrow strings and characters --------------------------------------------------
size_t crt_strlen(const char *s);
char *crt_strcpy(char *dst, const char *src);
char *crt_strncpy(char *dst, const char *src, size_t n);
int crt_strcmp(const char *a, const char *b);
char *crt_strcat(char *dst, const char *src);
char *crt_strchr(const char *s, int c);
int crt_stricmp(const char *a, const char *b);        // ASCII letters fold
int crt_tolower(int c);                               // -128..255 mapped; others unchanged
int crt_toupper(int c);
int crt_putchar(int c);                               // buffered standard output

// ---- wide strings (4-byte units) ----------------------------------------------------
int crt_strlen_w(const wchar_t *s);
void crt_strcpy_w(wchar_t *dst, const wchar_t *src);
void crt_strcat_w(wchar_t *dst, const wchar_t *src);
int crt_strcmp_w(const wchar_t *a, const wchar_t *b);
int crt_stricmp_w(const wchar_t *a, const wchar_t *b);
wchar_t crt_tolwr_w(wchar_t c);                       // 'A'..'Z' only
wchar_t crt_toupr_w(wchar_t c);                       // 'a'..'z' only

// ---- files: unbuffered handles, valid when not negative -----------------------------
int crt_fopen(const char *path, const char *mode);    // -1 on failure
int crt_is_file_handle(int fp);
int crt_fclose(int fp);
int64_t crt_fseek(int fp, int64_t off, int origin);   // origin 0 start, 1 current, 2 end
int64_t crt_ftell(int fp);
int crt_fread(int fp, void *dst, int n);
int crt_fwrite(int fp, const void *src, int n);

// ---- directories, working directory -------------------------------------------------
struct crt_dir_info {
  void *handle;     // the open directory stream, null when nothing is open
  char *name;       // caller's buffer of at least CRT_MAX_NAME_LEN + 1 bytes
  int32_t is_dir;   // 1 for a directory (symbolic links are never directories)
  int64_t size;
};
int crt_open_dir(const char *dir, crt_dir_info *info);  // "" opens "/"; 1/0
int crt_read_dir(crt_dir_info *info);                   // 1 per entry, 0 at the end
int crt_close_dir(crt_dir_info *info);                  // close result; handle kept
int crt_need_chdir_before_open(void);                   // always 1
char crt_get_path_splitor(void);
wchar_t crt_get_path_splitor_w(void);
int crt_get_cur_dir(char *buf, int capacity);           // length, or 0 when it did not fit
int crt_chdir(const char *dir);                         // "" means "/"; 1/0
int crt_mkdir(const char *dir);
int crt_rmdir(const char *dir);
int crt_unlink(const char *path);

// ---- time and identifiers -----------------------------------------------------------
uint32_t crt_get_sys_timer(void);     // milliseconds; never goes back, absorbs clock jumps
int crt_msleep(int ms);
int crt_get_unique_id(void);          // 200000, 200001, ...; never 0
int crt_rand(void);                   // libc rand(): 0..2147483647, never seeded here

// ---- wide twins this platform does not support: each logs "0" and fails -------------
int crt_fopen_w(const wchar_t *path, const wchar_t *mode);   // -1
int crt_wvsprintf(wchar_t *buf, const wchar_t *fmt, va_list ap);
int crt_chdir_w(const wchar_t *dir);
int crt_open_dir_w(const wchar_t *dir, crt_dir_info *info);
int crt_read_dir_w(crt_dir_info *info);
int crt_get_cur_dir_w(wchar_t *buf, int capacity);
int crt_mkdir_w(const wchar_t *dir);
int crt_rmdir_w(const wchar_t *dir);

// ---- GBK (code page 936) characters -------------------------------------------------
int crt_gbk_char_to_unicode(const char *gbk);
int crt_unicode_char_to_gbk(int code, char *out);

// ---- sockets, name resolution, threads and mutexes ----------------------------------

}  // extern "C"

#endif
