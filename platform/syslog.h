// The system's one diagnostics channel: a levelled log written through a replaceable
// printer (standard output when none is installed), the located message and the soft
// assertion every unit reports misuse with, and an optional allocation trace file.
// Not a general logging framework: no time stamps, level names or line ends are added.
#ifndef DAXBASE_PLATFORM_SYSLOG_H
#define DAXBASE_PLATFORM_SYSLOG_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <new>

#include "platform/crt_linux.h"

// Size of the stack buffer of one log write or one trace line, terminator included.
// Longer texts are cut to fit.
#define SYSLOG_BUF_SIZE 2048

extern "C" {

// Threshold: a message of level L is printed when L <= _syslog_log_level (4 at load).
extern int _syslog_log_level;
// Installed printer; when null, text goes byte by byte to standard output.
extern int (*_syslog_puts_ptr)(const char *);
// Open trace file; when null, tracing is off.
extern FILE *_fp_leak_detect;

void _syslog_set_level(int level);
// Installs a printer (null restores standard output). Returns the previous printer.
int (*_syslog_set_puts(int (*printer)(const char *)))(const char *);
// The printer's result when one is installed, otherwise 0. Standard output is not flushed.
int _syslog_puts(const char *str);
int _syslog_log_with_level(int level, const char *fmt, va_list ap);
int _syslog_log(const char *fmt, ...);          // level 0
int _syslog_log_error(const char *fmt, ...);    // level 1
int _syslog_log_warning(const char *fmt, ...);  // level 2
int _syslog_log_info(const char *fmt, ...);     // level 3
int _syslog_log_debug(const char *fmt, ...);    // level 4
// Prints tabs times "\t" (each through its own _syslog_puts), then the text; ignores the threshold.
int _syslog_log_tabbed(int tabs, const char *fmt, ...);

// Opens the trace file with mode "wb+"; 1 when opened, 0 otherwise. A trace file that is
// already open is closed first.
int Mem_Tool_Init(const char *path);
// Closes the trace file when one is open; always 1.
int Mem_Tool_Destroy(void);
// Writes one formatted line plus "\r\n" to the trace file: 1, or 0 when no trace is open.
int _leak_printf(const char *fmt, ...);

// Located message: "<file>(<line>):" then the message then "\r\n", three level-0 writes.
void _syslog_located(const char *file, int line, const char *fmt, ...);
// Soft assertion: a located message "assertion fail \"<text>\"".
void _syslog_assert_fail(const char *file, int line, const char *text);
// Trace lines of one request or release ("alloc: addr=0x%x ..." / "free: addr=0x%x ...").
void _syslog_trace_alloc(const void *addr, const char *file, int line, const char *type_text);
void _syslog_trace_free(const void *addr, const char *file, int line);

}  // extern "C"

#ifndef __FILE_NAME__
#define __FILE_NAME__ __FILE__
#endif

// A located message tied to this source line.
#define LOCATED_MSG(...) _syslog_located(__FILE_NAME__, __LINE__, __VA_ARGS__)

// Soft assertion with an explicit condition text: yields the condition; when it is false,
// logs "<file>(<line>):assertion fail \"<text>\"\r\n".
#define SOFT_CHECK(cond, text) \
  ((cond) ? true : (_syslog_assert_fail(__FILE_NAME__, __LINE__, (text)), false))
// Soft assertion whose condition text is the condition as written.
#define ASSERT(cond) SOFT_CHECK(cond, #cond)
// Check form: when the condition fails, log it and return the failure value at once.
#define ASSERT_RET(cond, ret)      \
  do {                             \
    if (!ASSERT(cond)) return ret; \
  } while (0)
#define ASSERT_TEXT_RET(cond, text, ret) \
  do {                                   \
    if (!SOFT_CHECK(cond, text)) return ret; \
  } while (0)

// Traced heap requests and releases. A failed request logs the allocation form of the
// soft assertion naming the receiving pointer, and its trace line carries address 0.
//   TRACED_MALLOC(this->file_name, char, len + 1, "char");   // array of plain data
//   TRACED_FREE(this->file_name);                             // and sets it to null
//   TRACED_NEW(elem, CMem, "CMem");                           // one object, constructed
//   TRACED_DELETE(elem);                                      // destroyed, freed, null
#define TRACED_MALLOC(p, T, n, type_text)                                         \
  do {                                                                            \
    (p) = static_cast<T *>(crt_malloc(sizeof(T) * static_cast<size_t>(n)));       \
    dax_trace_request((p), __FILE_NAME__, __LINE__, (type_text), #p);             \
  } while (0)
#define TRACED_FREE(p)                                 \
  do {                                                 \
    if (p) {                                           \
      _syslog_trace_free((p), __FILE_NAME__, __LINE__); \
      crt_free(p);                                     \
      (p) = nullptr;                                   \
    }                                                  \
  } while (0)
#define TRACED_NEW(p, T, type_text)                                   \
  do {                                                                \
    void *dax_raw_ = crt_malloc(sizeof(T));                           \
    (p) = dax_raw_ ? new (dax_raw_) T : nullptr;                      \
    dax_trace_request((p), __FILE_NAME__, __LINE__, (type_text), #p); \
  } while (0)
#define TRACED_DELETE(p)                      \
  do {                                        \
    dax_traced_delete((p), __FILE_NAME__, __LINE__); \
    (p) = nullptr;                            \
  } while (0)

inline void dax_trace_request(const void *p, const char *file, int line, const char *type_text,
                              const char *name) {
  if (!p) _syslog_assert_fail(file, line, name);
  _syslog_trace_alloc(p, file, line, type_text);
}

template <class T>
inline void dax_traced_delete(T *p, const char *file, int line) {
  if (!p) return;
  _syslog_trace_free(p, file, line);
  p->~T();
  crt_free(p);
}

#endif
