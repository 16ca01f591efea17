// The platform layer's table of system calls. Every call the layer makes into the system
// goes through its entry here, so that a test can put a function of its own in an entry
// (crt_set_system_call) and make the system fail, hand over fewer bytes or read another
// clock. Internal to the library and its tests.
#ifndef DAXBASE_PLATFORM_CRT_SYSCALL_INTERNAL_H
#define DAXBASE_PLATFORM_CRT_SYSCALL_INTERNAL_H

#include <dirent.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/crt_linux.h"

// Each entry: its name, the function it starts with, its result and argument types. The
// variadic calls have the fixed forms the layer uses; file offsets, sizes and listings
// are the 64-bit forms.
#define CRT_SYSTEM_CALLS(X)                                                              \
  X(open, crt_sys_open_default, int, (const char *, int, mode_t))                        \
  X(read, read, ssize_t, (int, void *, size_t))                                          \
  X(write, write, ssize_t, (int, const void *, size_t))                                  \
  X(lseek, lseek64, off64_t, (int, off64_t, int))                                        \
  X(close, close, int, (int))                                                            \
  X(fstat, fstat64, int, (int, struct stat64 *))                                         \
  X(lstat, lstat64, int, (const char *, struct stat64 *))                                \
  X(mkdir, mkdir, int, (const char *, mode_t))                                           \
  X(rmdir, rmdir, int, (const char *))                                                   \
  X(unlink, unlink, int, (const char *))                                                 \
  X(opendir, opendir, DIR *, (const char *))                                             \
  X(readdir, readdir64, struct dirent64 *, (DIR *))                                      \
  X(closedir, closedir, int, (DIR *))                                                    \
  X(chdir, chdir, int, (const char *))                                                   \
  X(fchdir, fchdir, int, (int))                                                          \
  X(getcwd, getcwd, char *, (char *, size_t))                                            \
  X(gettimeofday, gettimeofday, int, (struct timeval *, void *))                         \
  X(usleep, usleep, int, (useconds_t))                                                   \
  X(socket, socket, int, (int, int, int))                                                \
  X(setsockopt, setsockopt, int, (int, int, int, const void *, socklen_t))               \
  X(getsockopt, getsockopt, int, (int, int, int, void *, socklen_t *))                   \
  X(bind, bind, int, (int, const struct sockaddr *, socklen_t))                          \
  X(listen, listen, int, (int, int))                                                     \
  X(accept, accept, int, (int, struct sockaddr *, socklen_t *))                          \
  X(connect, connect, int, (int, const struct sockaddr *, socklen_t))                    \
  X(send, send, ssize_t, (int, const void *, size_t, int))                               \
  X(recv, recv, ssize_t, (int, void *, size_t, int))                                     \
  X(getpeername, getpeername, int, (int, struct sockaddr *, socklen_t *))                \
  X(fcntl, crt_sys_fcntl_default, int, (int, int, int))                                  \
  X(select, select, int, (int, fd_set *, fd_set *, fd_set *, struct timeval *))          \
  X(poll, poll, int, (struct pollfd *, nfds_t, int))                                     \
  X(ioctl, crt_sys_ioctl_default, int, (int, unsigned long, void *))                     \
  X(gethostname, gethostname, int, (char *, size_t))                                     \
  X(pthread_create, pthread_create, int,                                                 \
    (pthread_t *, const pthread_attr_t *, void *(*)(void *), void *))                    \
  X(malloc, malloc, void *, (size_t))                                                    \
  X(free, free, void, (void *))

// The type of each entry: crt_sys_read_fn and so on.
#define CRT_SYSCALL_TYPE(name, system, ret, args) typedef ret(*crt_sys_##name##_fn) args;
CRT_SYSTEM_CALLS(CRT_SYSCALL_TYPE)
#undef CRT_SYSCALL_TYPE

// The index of each entry: CRT_SYS_read and so on.
#define CRT_SYSCALL_INDEX(name, system, ret, args) CRT_SYS_##name,
enum crt_syscall_index { CRT_SYSTEM_CALLS(CRT_SYSCALL_INDEX) CRT_SYSCALL_COUNT };
#undef CRT_SYSCALL_INDEX

// The entries in use. A test may swap one while a resolver thread runs: they are read and
// written atomically.
extern "C" crt_syscall crt_syscall_current[CRT_SYSCALL_COUNT];

// The entry for the system call name, typed: CRT_SYS(read)(fd, buf, n).
#define CRT_SYS(name)                      \
  reinterpret_cast<crt_sys_##name##_fn>( \
      __atomic_load_n(&crt_syscall_current[CRT_SYS_##name], __ATOMIC_ACQUIRE))

#endif
