/// \file
/// The system's one diagnostics channel: a levelled log written through a replaceable
/// printer (standard output when none is installed), the located message and the soft
/// assertion every unit reports misuse with, and an optional allocation trace file.
/// Not a general logging framework: no time stamps, level names or line ends are added.
#ifndef DAXBASE_PLATFORM_SYSLOG_H
#define DAXBASE_PLATFORM_SYSLOG_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "platform/crt_linux.h"

/// Size of the stack buffer of one log write or one trace line, terminator included.
/// Longer texts are cut to fit.
#define SYSLOG_BUF_SIZE 2048

extern "C" {

/// Threshold: a message of level L is printed when L <= _syslog_log_level (4 at load).
extern int _syslog_log_level;
/// Installed printer; when null, text goes byte by byte to standard output.
extern int (*_syslog_puts_ptr)(const char *);
/// Open trace file; when null, tracing is off.
extern FILE *_fp_leak_detect;

void _syslog_set_level(int level);
/// Installs a printer (null restores standard output). Returns the previous printer.
int (*_syslog_set_puts(int (*printer)(const char *)))(const char *);
/// The printer's result when one is installed, otherwise 0. Standard output is not flushed.
int _syslog_puts(const char *str);
int _syslog_log_with_level(int level, const char *fmt, va_list ap);
int _syslog_log(const char *fmt, ...);          ///< level 0
int _syslog_log_error(const char *fmt, ...);    ///< level 1
int _syslog_log_warning(const char *fmt, ...);  ///< level 2
int _syslog_log_info(const char *fmt, ...);     ///< level 3
int _syslog_log_debug(const char *fmt, ...);    ///< level 4
/// Prints tabs times "\t" (each through its own _syslog_puts), then the text; ignores the
/// threshold.
int _syslog_log_tabbed(int tabs, const char *fmt, ...);

/// Opens the trace file with mode "wb+"; 1 when opened, 0 otherwise. A trace file that is
/// already open is closed first.
int Mem_Tool_Init(const char *path);
/// Closes the trace file when one is open; always 1.
int Mem_Tool_Destroy(void);
/// Writes one formatted line plus "\r\n" to the trace file: 1, or 0 when no trace is open.
int _leak_printf(const char *fmt, ...);

/// Located message: "<file>(<line>):" then the message then "\r\n", three level-0 writes.
void _syslog_located(const char *file, int line, const char *fmt, ...);
/// Soft assertion: a located message "assertion fail \"<text>\"".
void _syslog_assert_fail(const char *file, int line, const char *text);
/// Trace lines of one request or release ("alloc: addr=0x%x ..." / "free: addr=0x%x ...").
void _syslog_trace_alloc(const void *addr, const char *file, int line, const char *type_text);
void _syslog_trace_free(const void *addr, const char *file, int line);

}  // extern "C"

#endif
