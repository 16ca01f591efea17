// The library's own diagnostics macros: the soft assertion every unit reports misuse
// with, the located message, and traced heap requests and releases. Internal to the
// library and its tests; a program using the library reaches the log through syslog.h.
#ifndef DAXBASE_PLATFORM_SYSLOG_INTERNAL_H
#define DAXBASE_PLATFORM_SYSLOG_INTERNAL_H

#include <new>

#include "platform/syslog.h"

// The source name in located messages and trace lines: the file's own name where the
// compiler offers it, its path otherwise.
#ifdef __FILE_NAME__
#define DAX_FILE_NAME __FILE_NAME__
#else
#define DAX_FILE_NAME __FILE__
#endif

// A located message tied to this source line.
#define LOCATED_MSG(...) _syslog_located(DAX_FILE_NAME, __LINE__, __VA_ARGS__)

// Soft assertion with an explicit condition text: yields the condition; when it is false,
// logs "<file>(<line>):assertion fail \"<text>\"\r\n".
#define SOFT_CHECK(cond, text) \
  ((cond) ? true : (_syslog_assert_fail(DAX_FILE_NAME, __LINE__, (text)), false))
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
// TRACED_NEW and TRACED_DELETE are new (nothrow) and delete: on a CHeapObject class they
// use the library's heap, so objects they make and objects made with plain new mix freely.
#define TRACED_MALLOC(p, T, n, type_text)                                         \
  do {                                                                            \
    (p) = static_cast<T *>(crt_malloc(sizeof(T) * static_cast<size_t>(n)));       \
    dax_trace_request((p), DAX_FILE_NAME, __LINE__, (type_text), #p);             \
  } while (0)
#define TRACED_FREE(p)                                 \
  do {                                                 \
    if (p) {                                           \
      _syslog_trace_free((p), DAX_FILE_NAME, __LINE__); \
      crt_free(p);                                     \
      (p) = nullptr;                                   \
    }                                                  \
  } while (0)
#define TRACED_NEW(p, T, type_text)                                   \
  do {                                                                \
    (p) = new (std::nothrow) T;                                       \
    dax_trace_request((p), DAX_FILE_NAME, __LINE__, (type_text), #p); \
  } while (0)
#define TRACED_DELETE(p)                      \
  do {                                        \
    dax_traced_delete((p), DAX_FILE_NAME, __LINE__); \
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
  delete p;
}

#endif
