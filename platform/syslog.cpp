// The levelled log, located messages, soft assertions and the allocation trace.
#include "platform/syslog.h"

#include <inttypes.h>
#include <stdio.h>

extern "C" {

// A message is written when its level is at or below this value: at 4 all five writers below
// print, at 1 only levels 0 and 1 do, and a negative value drops level 0 as well, assertion text
// included.
int _syslog_log_level = 4;
int (*_syslog_puts_ptr)(const char *) = nullptr;
FILE *_fp_leak_detect = nullptr;

void _syslog_set_level(int level) { _syslog_log_level = level; }

// Handing back the previous printer lets a caller restore it later; a null printer returns output
// to crt_putchar.
int (*_syslog_set_puts(int (*printer)(const char *)))(const char *) {
  int (*previous)(const char *) = _syslog_puts_ptr;
  _syslog_puts_ptr = printer;
  return previous;
}

int _syslog_puts(const char *str) {
  if (_syslog_puts_ptr) return _syslog_puts_ptr(str);
  // The cast keeps bytes from 0x80 up, as in GBK or UTF-8 text, from reaching crt_putchar as
  // negative values where char is signed.
  for (const char *p = str; *p; p++) crt_putchar(static_cast<unsigned char>(*p));
  return 0;
}

int _syslog_log_with_level(int level, const char *fmt, va_list ap) {
  // Testing the level before formatting spares a dropped message the cost of crt_vsnprintf.
  if (level > _syslog_log_level) return 0;
  char buf[SYSLOG_BUF_SIZE];
  crt_vsnprintf(buf, sizeof(buf), fmt, ap);
  return _syslog_puts(buf);
}

#define SYSLOG_LEVELLED_WRITER(name, level)           \
  int name(const char *fmt, ...) {                    \
    va_list ap;                                       \
    va_start(ap, fmt);                                \
    int ret = _syslog_log_with_level(level, fmt, ap); \
    va_end(ap);                                       \
    return ret;                                       \
  }
SYSLOG_LEVELLED_WRITER(_syslog_log, 0)
SYSLOG_LEVELLED_WRITER(_syslog_log_error, 1)
SYSLOG_LEVELLED_WRITER(_syslog_log_warning, 2)
SYSLOG_LEVELLED_WRITER(_syslog_log_info, 3)
SYSLOG_LEVELLED_WRITER(_syslog_log_debug, 4)
#undef SYSLOG_LEVELLED_WRITER

int _syslog_log_tabbed(int tabs, const char *fmt, ...) {
  char buf[SYSLOG_BUF_SIZE];
  va_list ap;
  va_start(ap, fmt);
  crt_vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  // The tabs and the text go straight to _syslog_puts, so the log level does not filter them.
  for (int i = 0; i < tabs; i++) _syslog_puts("\t");
  return _syslog_puts(buf);
}

void _syslog_located(const char *file, int line, const char *fmt, ...) {
  _syslog_log("%s(%d):", file, line);
  va_list ap;
  va_start(ap, fmt);
  _syslog_log_with_level(0, fmt, ap);
  va_end(ap);
  _syslog_log("\r\n");
}

void _syslog_assert_fail(const char *file, int line, const char *text) {
  _syslog_located(file, line, "assertion fail \"%s\"", text);
}

int Mem_Tool_Init(const char *path) {
  // A trace file left open by an earlier call is closed, not leaked.
  Mem_Tool_Destroy();
  // Mode "wb+" empties an existing file, so each trace starts afresh. If the open fails, the
  // pointer stays null and the trace functions do nothing.
  _fp_leak_detect = fopen(path, "wb+");
  return _fp_leak_detect ? 1 : 0;
}

int Mem_Tool_Destroy(void) {
  if (_fp_leak_detect) {
    fclose(_fp_leak_detect);
    // Null marks the trace as off and keeps a second call from closing the same file again.
    _fp_leak_detect = nullptr;
  }
  return 1;
}

int _leak_printf(const char *fmt, ...) {
  if (!_fp_leak_detect) return 0;
  char buf[SYSLOG_BUF_SIZE];
  va_list ap;
  va_start(ap, fmt);
  int n = crt_vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  fwrite(buf, 1, static_cast<size_t>(n), _fp_leak_detect);
  fwrite("\r\n", 1, 2, _fp_leak_detect);
  return 1;
}

// Addresses are printed in full, whatever the pointer width.
void _syslog_trace_alloc(const void *addr, const char *file, int line, const char *type_text) {
  if (!_fp_leak_detect) return;
  _leak_printf("alloc: addr=0x%" PRIxPTR " file=%s line=%d obj = %s",
               reinterpret_cast<uintptr_t>(addr), file, line, type_text);
}

void _syslog_trace_free(const void *addr, const char *file, int line) {
  if (!_fp_leak_detect) return;
  // The address has the same form as in the alloc line, so the two can be matched by their addr
  // text.
  _leak_printf("free: addr=0x%" PRIxPTR " file=%s line=%d", reinterpret_cast<uintptr_t>(addr),
               file, line);
}

}  // extern "C"
