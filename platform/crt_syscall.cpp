// The platform layer's table of system calls and the two functions that change it.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>

#include "platform/crt_syscall_internal.h"
#include "platform/syslog_internal.h"

// The fixed forms of the variadic calls.
static int crt_sys_open_default(const char *path, int flags, mode_t mode) {
  return open(path, flags, mode);
}
static int crt_sys_fcntl_default(int fd, int cmd, int arg) { return fcntl(fd, cmd, arg); }
static int crt_sys_ioctl_default(int fd, unsigned long request, void *arg) {
  return ioctl(fd, request, arg);
}

// The system's own function of an entry, as the table holds it.
#define CRT_SYSCALL_SYSTEM(name, system, ret, args) \
  reinterpret_cast<crt_syscall>(static_cast<crt_sys_##name##_fn>(system)),

// Every entry's name and system function, in index order.
static const char *const kSystemCallNames[] = {
#define CRT_SYSCALL_NAME(name, system, ret, args) #name,
    CRT_SYSTEM_CALLS(CRT_SYSCALL_NAME)
#undef CRT_SYSCALL_NAME
};
static const crt_syscall kSystemFunctions[] = {CRT_SYSTEM_CALLS(CRT_SYSCALL_SYSTEM)};

extern "C" {

crt_syscall crt_syscall_current[CRT_SYSCALL_COUNT] = {CRT_SYSTEM_CALLS(CRT_SYSCALL_SYSTEM)};

crt_syscall crt_set_system_call(const char *name, crt_syscall fn) {
  ASSERT_RET(name, nullptr);
  for (int i = 0; i < CRT_SYSCALL_COUNT; i++) {
    if (strcmp(name, kSystemCallNames[i]) != 0) continue;
    return __atomic_exchange_n(&crt_syscall_current[i], fn ? fn : kSystemFunctions[i],
                               __ATOMIC_ACQ_REL);
  }
  return nullptr;
}

void crt_reset_system_calls(void) {
  for (int i = 0; i < CRT_SYSCALL_COUNT; i++)
    __atomic_store_n(&crt_syscall_current[i], kSystemFunctions[i], __ATOMIC_RELEASE);
}

}  // extern "C"
