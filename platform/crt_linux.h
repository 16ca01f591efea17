/// \file
/// The platform layer: the only seam between the portable library and the operating system.
/// Every other unit reaches libc and POSIX through these crt_ functions: memory and string
/// operations, number text, unbuffered file handles, directory listing, the working
/// directory, time, identifiers, sockets, host-name resolution, threads and mutexes.
/// This is the Linux form: narrow paths only; the wide path twins exist and always fail.
#ifndef DAXBASE_PLATFORM_CRT_LINUX_H
#define DAXBASE_PLATFORM_CRT_LINUX_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <wchar.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/types.h>

/// A Linux file name is at most 255 bytes; crt_read_dir copies at most this many plus the
/// terminator into the caller's buffer.
#define CRT_MAX_NAME_LEN 255

extern "C" {

// ---- the system-call table ----------------------------------------------------------
/// The layer makes every system call through one table, so that a test can stand in for
/// the system. The entries are named as the system functions: "open", "read", "write",
/// "lseek", "close", "fstat", "lstat", "mkdir", "rmdir", "unlink", "opendir", "readdir",
/// "closedir", "chdir", "fchdir", "getcwd", "gettimeofday", "usleep", the socket calls
/// ("socket", "setsockopt", "getsockopt", "bind", "listen", "accept", "connect", "send",
/// "recv", "getpeername", "fcntl", "select", "poll", "ioctl", "gethostname"),
/// "pthread_create", "malloc" and "free". Each holds a function of its system function's
/// type, cast to crt_syscall, with these forms: "open" is (const char *, int, mode_t),
/// "fcntl" (int, int, int) and "ioctl" (int, unsigned long, void *); "lseek", "fstat",
/// "lstat" and "readdir" are the 64-bit lseek64, fstat64, lstat64 and readdir64. Set
/// entries only while no other thread is inside the layer, or with functions that may run
/// on any thread.
typedef void (*crt_syscall)(void);
/// Puts fn into the entry called name, or the system's own function when fn is null, and
/// returns the function the entry held; null, changing nothing, for a name not in the table.
crt_syscall crt_set_system_call(const char *name, crt_syscall fn);
/// Puts the system's own function back into every entry.
void crt_reset_system_calls(void);

// ---- memory -------------------------------------------------------------------------
/// Heap requests of the library: the table's "malloc" and "free". crt_malloc returns null
/// when the heap refuses; a block it gives is the caller's, released with crt_free.
void *crt_malloc(size_t n);
void crt_free(void *p);

void *crt_memset(void *dst, int c, int n);
void *crt_memcpy(void *dst, const void *src, int n);  ///< regions must not overlap
void *crt_memmove(void *dst, const void *src, int n); ///< regions may overlap
int crt_memcmp(const void *a, const void *b, int n);
// The first byte c among the n at p, or null.
const void *crt_memchr(const void *p, int c, size_t n);
// The first place where the needle_len bytes of needle occur in the n bytes at hay, or null.
const void *crt_memmem(const void *hay, size_t n, const void *needle, size_t needle_len);

// ---- number text --------------------------------------------------------------------
int64_t crt_atoi64(const char *str);                  ///< strtoll rules, base 10
int crt_int64_to_str(int64_t value, char *buf);       ///< "%lld"; 21 bytes are enough; 1
int crt_fsize_to_str(int64_t size, char *buf);        ///< as crt_int64_to_str
int64_t crt_str_to_fsize(const char *str);            ///< 32-bit strtol rules, saturating
int crt_vsprintf(char *buf, const char *fmt, va_list ap);  ///< no bound
/// Bounded form: writes at most size bytes with the terminator, cutting what does not fit;
/// returns the number of characters stored (not counting the terminator).
int crt_vsnprintf(char *buf, int size, const char *fmt, va_list ap);

// ---- narrow strings and characters --------------------------------------------------
size_t crt_strlen(const char *s);
char *crt_strcpy(char *dst, const char *src);
char *crt_strncpy(char *dst, const char *src, size_t n);
int crt_strcmp(const char *a, const char *b);
char *crt_strcat(char *dst, const char *src);
char *crt_strchr(const char *s, int c);
int crt_stricmp(const char *a, const char *b);        ///< ASCII letters fold
int crt_tolower(int c);                               ///< -128..255 mapped; others unchanged
int crt_toupper(int c);
int crt_putchar(int c);                               ///< buffered standard output

// ---- wide strings (4-byte units) ----------------------------------------------------
int crt_strlen_w(const wchar_t *s);
void crt_strcpy_w(wchar_t *dst, const wchar_t *src);
void crt_strcat_w(wchar_t *dst, const wchar_t *src);
int crt_strcmp_w(const wchar_t *a, const wchar_t *b);
int crt_stricmp_w(const wchar_t *a, const wchar_t *b);
wchar_t crt_tolwr_w(wchar_t c);                       ///< 'A'..'Z' only
wchar_t crt_toupr_w(wchar_t c);                       ///< 'a'..'z' only

// ---- files: unbuffered handles, valid when not negative -----------------------------
int crt_fopen(const char *path, const char *mode);    ///< -1 on failure
int crt_is_file_handle(int fp);
int crt_fclose(int fp);
int64_t crt_fseek(int fp, int64_t off, int origin);   ///< origin 0 start, 1 current, 2 end
int64_t crt_ftell(int fp);
// Bytes moved, which may be fewer than n (0 at the end of a file), or -1 on failure. A
// call that a signal interrupts before it moved anything is made again.
int crt_fread(int fp, void *dst, int n);
int crt_fwrite(int fp, const void *src, int n);

// ---- what an open handle is ---------------------------------------------------------
/// 1 when the open handle fp is a directory (which opens for reading like a file, with no
/// bytes to read); 0 otherwise, also when the system cannot tell.
int crt_is_dir_handle(int fp);
/// 1 when the open handles a and b are the same file (one device and inode), however it was
/// named; 0 otherwise, also when the system cannot tell.
int crt_is_same_file(int a, int b);

// ---- directories, working directory -------------------------------------------------
struct crt_dir_info {
  void *handle;     ///< the open directory stream, null when nothing is open
  char *name;       ///< caller's buffer of at least CRT_MAX_NAME_LEN + 1 bytes
  int32_t is_dir;   ///< 1 for a directory (symbolic links are never directories)
  int64_t size;
};
int crt_open_dir(const char *dir, crt_dir_info *info);  ///< "" opens "/"; 1/0
/// 1 per entry; 0 at the end, and also when reading the listing fails: then
/// crt_get_error() gives the reason, while after the end it gives 0.
int crt_read_dir(crt_dir_info *info);
int crt_close_dir(crt_dir_info *info);                  ///< close result; handle kept
int crt_need_chdir_before_open(void);                   ///< always 1
char crt_get_path_splitor(void);
wchar_t crt_get_path_splitor_w(void);
int crt_get_cur_dir(char *buf, int capacity);           ///< length, or 0 when it did not fit
int crt_chdir(const char *dir);                         ///< "" means "/"; 1/0
int crt_mkdir(const char *dir);
int crt_rmdir(const char *dir);
int crt_unlink(const char *path);

// ---- returning to a directory by handle ---------------------------------------------
// A directory can be entered again by handle when its path no longer leads there: it was
// renamed, or a directory above it may not be searched by this user.
/// A handle on the working directory, closed with crt_fclose; -1 when none can be had.
int crt_open_cur_dir(void);
/// The handle of an open listing, which stays owned by the listing; -1 when none is open.
int crt_dir_handle(const crt_dir_info *info);
/// Makes the directory of a handle from either function the working directory; 1/0.
int crt_fchdir(int handle);
/// The calling thread's last system error number (errno); 0 when none was recorded.
int crt_get_error(void);

// ---- time and identifiers -----------------------------------------------------------
uint32_t crt_get_sys_timer(void);     ///< milliseconds; never goes back, absorbs clock jumps
int crt_msleep(int ms);
int crt_get_unique_id(void);          ///< 200000, 200001, ...; never 0
int crt_rand(void);                   ///< libc rand(): 0..2147483647, never seeded here

// ---- wide twins this platform does not support: each logs "0" and fails -------------
int crt_fopen_w(const wchar_t *path, const wchar_t *mode);   ///< -1
int crt_wvsprintf(wchar_t *buf, const wchar_t *fmt, va_list ap);
int crt_chdir_w(const wchar_t *dir);
int crt_open_dir_w(const wchar_t *dir, crt_dir_info *info);
int crt_read_dir_w(crt_dir_info *info);
int crt_get_cur_dir_w(wchar_t *buf, int capacity);
int crt_mkdir_w(const wchar_t *dir);
int crt_rmdir_w(const wchar_t *dir);

// ---- GBK (code page 936) characters -------------------------------------------------
/// The code point of the one character at gbk (a byte and a zero, or a two-byte code);
/// 0 when it is not in the code page, for the empty string and for a null gbk.
int crt_gbk_char_to_unicode(const char *gbk);
/// Writes the GBK bytes of code and zeros to 3 bytes of out (the euro sign as the single
/// byte 0x80; all zeros when the code page lacks it, as for any code outside 0..FFFF); 1, 0
/// for a null out.
int crt_unicode_char_to_gbk(int code, char *out);

// ---- UTF-8 characters ---------------------------------------------------------------
/// Writes the 1 to 4 UTF-8 bytes of code and a terminator to out (room for 5): the byte
/// count, or 0 with out empty when code is not a scalar value (negative, a surrogate
/// D800..DFFF, above 10FFFF); 0 for a null out.
int crt_unicode_char_to_utf8(int code, char *out);
/// The code point of the UTF-8 sequence at utf8 with its byte count in *len; or -1 with
/// *len the bytes to skip (at least 1) for an ill-formed sequence: an overlong form, a
/// surrogate, above 10FFFF, a byte that cannot start a character, or a sequence cut short
/// by a byte that does not continue it. The terminator is such a byte and is never passed:
/// the bytes E4 B8 and a terminator give -1 with *len 2, and the empty string is U+0000
/// with *len 1. A null utf8 or len is a soft assertion and -1 (*len 0 when len is given).
int crt_utf8_char_to_unicode(const char *utf8, int *len);

// ---- sockets, name resolution, threads and mutexes ----------------------------------
// Sockets are POSIX descriptors; each forward returns what the POSIX call of the same name
// (without the prefix) returns and leaves the reason in errno.
int crt_socket(int family, int type, int protocol);
int crt_closesocket(int sock);
int crt_send(int sock, const void *data, int len, int flags);
int crt_recv(int sock, void *buf, int size, int flags);
/// Sets SO_REUSEADDR first.
int crt_bind(int sock, const struct sockaddr *addr, socklen_t len);
int crt_listen(int sock, int backlog);
int crt_accept(int sock, struct sockaddr *addr, socklen_t *len);
int crt_connect(int sock, const struct sockaddr *addr, socklen_t len);
int crt_set_blocking_mode(int sock, int blocking);  ///< non-zero blocks; always 1
/// 1 when a non-blocking connect has ended with a connection: writable within 1 ms, no
/// pending error and a peer. 0 while it is in progress and, on every call, once it failed.
int crt_is_connect_complete(int sock);
/// After a failed socket call: 0 when errno says try again (EINTR, EAGAIN), else 1.
int crt_is_socket_broken(void);
void (*crt_socket_start(void))(int);  ///< ignores SIGPIPE; returns the previous handler
void crt_socket_end(void);            ///< nothing to do on this platform
int crt_htons(unsigned int value);    ///< the low 16 bits, bytes swapped
char *crt_inet_ntoa(uint32_t ip);     ///< network order in; static text, overwritten next call
int crt_gethostname(char *buf, int size);

// Address text: dotted IPv4 addresses, each followed by "\n", zero-terminated.
/// The longest address with its line feed.
#define CRT_IP_TEXT_LEN 16
/// Most interfaces crt_get_all_ip lists, and so the buffer it needs.
#define CRT_MAX_INTERFACES 32
/// The buffer crt_get_all_ip writes: every address and the terminator.
#define CRT_ALL_IP_BUF_SIZE (CRT_MAX_INTERFACES * CRT_IP_TEXT_LEN + 1)

/// Resolves name with the system's IPv4 lookup under the process-wide resolver lock.
/// 1 when resolved (the text may be empty), 0 with an empty text when not. No bound: out
/// must hold CRT_IP_TEXT_LEN bytes per address plus the terminator.
int crt_gethostbyname(const char *name, char *out);
/// As crt_gethostbyname, writing at most capacity bytes with the terminator: addresses that
/// do not fit are left out whole. A capacity below 1 writes nothing and fails (0).
int crt_gethostbyname_bounded(const char *name, char *out, int capacity);

#define CRT_HOST_TO_IP_CONTEXT_SIZE 1024
#define CRT_HOST_TO_IP_IPS_SIZE 1004
/// One asynchronous lookup, shared by the caller and its resolver thread. The caller reads
/// done with an acquire load (__atomic_load_n(&ctx->done, __ATOMIC_ACQUIRE)); once it is 1,
/// ok says whether the name resolved and ips holds its address text (as many as fit).
struct crt_host_to_ip_context {
  int32_t done;          ///< 1 once the lookup has ended
  int32_t ok;            ///< 1 when the name resolved; valid once done is 1
  char *host;            ///< owned copy of the name
  int32_t thread_done;   ///< 1 once the resolver thread no longer touches the context
  char ips[CRT_HOST_TO_IP_IPS_SIZE];
};
/// Frees what *ctx holds (waiting for its thread), then starts a lookup of name on a new
/// detached thread into a new context stored in *ctx. 0, *ctx untouched, when either is
/// null; 0 and *ctx null when memory runs out. When no thread can be started the context
/// is complete at once (done 1, ok 0).
int crt_host_to_ip_async(const char *name, crt_host_to_ip_context **ctx);
/// Waits until the context's thread is done with it, frees it and nulls *ctx.
/// 0 when ctx is null or holds no context.
int crt_free_host_to_ip_context(crt_host_to_ip_context **ctx);
/// Address text of every interface with an IPv4 address, the kernel's last first; out must
/// hold CRT_ALL_IP_BUF_SIZE bytes. 1, or 0 with an empty text and a soft assertion.
int crt_get_all_ip(char *out);

/// Threads run detached and are never joined; 0 is no thread.
/// stack_size is accepted but not applied: the thread gets the system's default stack.
/// 0 when the system refuses.
pthread_t crt_create_thread(void *(*fn)(void *), int stack_size, void *arg);
pthread_t crt_get_current_thread_id(void);
/// Default (non-recursive) mutexes owned by the caller: 0, or the POSIX error number.
int crt_init_mutex(pthread_mutex_t *mutex);
int crt_destroy_mutex(pthread_mutex_t *mutex);
int crt_lock_mutex(pthread_mutex_t *mutex);
int crt_unlock_mutex(pthread_mutex_t *mutex);

}  // extern "C"

#endif
