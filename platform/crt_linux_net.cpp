// The platform layer's network and thread half: socket forwards, the connect-completion
// and broken-connection tests, IPv4 host lookup (direct and on a resolver thread), the
// interface address list, detached threads and mutexes.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include "platform/crt_linux.h"
#include "platform/crt_syscall_internal.h"
#include "platform/syslog.h"
#include "platform/syslog_internal.h"

// How long crt_is_connect_complete waits for writability, and the resolver's poll period.
#define CRT_CONNECT_WAIT_US 1000
#define CRT_FREE_POLL_US 1000
// Stack size asked for the resolver thread (not applied on this platform).
#define CRT_RESOLVER_STACK_SIZE 32768

static_assert(sizeof(crt_host_to_ip_context) <= CRT_HOST_TO_IP_CONTEXT_SIZE,
              "the context fits its block");
static_assert(sizeof(struct ifreq) * CRT_MAX_INTERFACES >= 1024,
              "the interface list holds 32 entries");

// Serialises every use of gethostbyname, whose result lives in shared static storage.
static pthread_mutex_t crt_resolver_lock = PTHREAD_MUTEX_INITIALIZER;

extern "C" {

// ---- sockets -------------------------------------------------------------------------

int crt_socket(int family, int type, int protocol) {
  return CRT_SYS(socket)(family, type, protocol);
}

int crt_closesocket(int sock) { return CRT_SYS(close)(sock); }

int crt_send(int sock, const void *data, int len, int flags) {
  return static_cast<int>(CRT_SYS(send)(sock, data, static_cast<size_t>(len), flags));
}

int crt_recv(int sock, void *buf, int size, int flags) {
  return static_cast<int>(CRT_SYS(recv)(sock, buf, static_cast<size_t>(size), flags));
}

int crt_bind(int sock, const struct sockaddr *addr, socklen_t len) {
  int on = 1;
  CRT_SYS(setsockopt)(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  return CRT_SYS(bind)(sock, addr, len);
}

int crt_listen(int sock, int backlog) { return CRT_SYS(listen)(sock, backlog); }

int crt_accept(int sock, struct sockaddr *addr, socklen_t *len) {
  return CRT_SYS(accept)(sock, addr, len);
}

int crt_connect(int sock, const struct sockaddr *addr, socklen_t len) {
  return CRT_SYS(connect)(sock, addr, len);
}

int crt_set_blocking_mode(int sock, int blocking) {
  int flags = CRT_SYS(fcntl)(sock, F_GETFL, 0);
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  CRT_SYS(fcntl)(sock, F_SETFL, flags);
  return 1;
}

// Whether sock becomes writable within CRT_CONNECT_WAIT_US. A descriptor set holds only
// descriptors below FD_SETSIZE; larger ones are waited for with poll.
static bool crt_wait_writable(int sock) {
  if (sock < 0) return false;
  if (sock >= FD_SETSIZE) {
    struct pollfd pfd = {sock, POLLOUT, 0};
    // The same readiness the descriptor set's write half reports: writable or failed.
    return CRT_SYS(poll)(&pfd, 1, CRT_CONNECT_WAIT_US / 1000) > 0 && (pfd.revents & (POLLOUT | POLLERR));
  }
  fd_set writable;
  FD_ZERO(&writable);
  FD_SET(sock, &writable);
  struct timeval timeout = {0, CRT_CONNECT_WAIT_US};
  return CRT_SYS(select)(sock + 1, nullptr, &writable, nullptr, &timeout) > 0;
}

int crt_is_connect_complete(int sock) {
  if (!crt_wait_writable(sock)) return 0;
  int error = 0;
  socklen_t len = sizeof(error);
  if (CRT_SYS(getsockopt)(sock, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return 0;
  // Reading SO_ERROR cleared a refused connect's error: only a peer proves a connection.
  struct sockaddr_storage peer;
  socklen_t peer_len = sizeof(peer);
  return CRT_SYS(getpeername)(sock, reinterpret_cast<struct sockaddr *>(&peer), &peer_len) == 0;
}

int crt_is_socket_broken(void) {
  // EWOULDBLOCK is EAGAIN on Linux.
  return !(errno == EINTR || errno == EAGAIN);
}

void (*crt_socket_start(void))(int) { return signal(SIGPIPE, SIG_IGN); }

void crt_socket_end(void) {}

int crt_htons(unsigned int value) {
  return static_cast<int>(((value & 0xffu) << 8) | ((value >> 8) & 0xffu));
}

char *crt_inet_ntoa(uint32_t ip) {
  struct in_addr addr;
  addr.s_addr = ip;
  return inet_ntoa(addr);
}

int crt_gethostname(char *buf, int size) {
  return CRT_SYS(gethostname)(buf, static_cast<size_t>(size));
}

// ---- name resolution -----------------------------------------------------------------

// Appends one address and a line feed to the text of length *len when the whole of it and
// the terminator fit in capacity bytes (capacity < 0: no bound); 0 when it was left out.
static int crt_append_ip(char *out, size_t *len, long capacity, struct in_addr addr) {
  const char *text = inet_ntoa(addr);
  size_t n = strlen(text);
  if (capacity >= 0 && *len + n + 2 > static_cast<size_t>(capacity)) return 0;
  memcpy(out + *len, text, n);
  out[*len + n] = '\n';
  out[*len + n + 1] = '\0';
  *len += n + 1;
  return 1;
}

// The one lookup behind both public forms; capacity < 0 writes without a bound.
static int crt_lookup(const char *name, char *out, long capacity) {
  ASSERT_RET(out, 0);
  out[0] = '\0';
  ASSERT_RET(name, 0);
  pthread_mutex_lock(&crt_resolver_lock);
  struct hostent *host = gethostbyname(name);
  size_t len = 0;
  if (host) {
    for (char **p = host->h_addr_list; *p; p++) {
      struct in_addr addr;
      memcpy(&addr, *p, sizeof(addr));
      crt_append_ip(out, &len, capacity, addr);
    }
  }
  pthread_mutex_unlock(&crt_resolver_lock);
  return host ? 1 : 0;
}

int crt_gethostbyname(const char *name, char *out) { return crt_lookup(name, out, -1); }

int crt_gethostbyname_bounded(const char *name, char *out, int capacity) {
  ASSERT_RET(capacity >= 1, 0);
  return crt_lookup(name, out, capacity);
}

// The resolver thread: the lookup, then done, then thread_done as its last touch.
static void *crt_thread_gethostbyname(void *arg) {
  crt_host_to_ip_context *context = static_cast<crt_host_to_ip_context *>(arg);
  int ok = 0;
  if (context->host) ok = crt_lookup(context->host, context->ips, sizeof(context->ips));
  context->ok = ok;
  __atomic_store_n(&context->done, 1, __ATOMIC_RELEASE);
  __atomic_store_n(&context->thread_done, 1, __ATOMIC_RELEASE);
  return nullptr;
}

int crt_host_to_ip_async(const char *name, crt_host_to_ip_context **ctx) {
  if (!name || !ctx) return 0;
  crt_free_host_to_ip_context(ctx);
  crt_host_to_ip_context *context =
      static_cast<crt_host_to_ip_context *>(crt_malloc(CRT_HOST_TO_IP_CONTEXT_SIZE));
  ASSERT_RET(context, 0);
  size_t len = strlen(name);
  context->host = static_cast<char *>(crt_malloc(len + 1));
  if (!SOFT_CHECK(context->host, "context->host")) {
    crt_free(context);
    return 0;
  }
  memcpy(context->host, name, len + 1);
  context->done = 0;
  context->ok = 0;
  context->thread_done = 0;
  context->ips[0] = '\0';
  *ctx = context;
  if (!crt_create_thread(crt_thread_gethostbyname, CRT_RESOLVER_STACK_SIZE, context)) {
    // No thread will ever finish this lookup: it ends here, failed.
    context->done = 1;
    context->thread_done = 1;
  }
  return 1;
}

int crt_free_host_to_ip_context(crt_host_to_ip_context **ctx) {
  if (!ctx || !*ctx) return 0;
  crt_host_to_ip_context *context = *ctx;
  while (!__atomic_load_n(&context->thread_done, __ATOMIC_ACQUIRE))
    CRT_SYS(usleep)(CRT_FREE_POLL_US);
  crt_free(context->host);
  crt_free(context);
  *ctx = nullptr;
  return 1;
}

int crt_get_all_ip(char *out) {
  ASSERT_RET(out, 0);
  out[0] = '\0';
  int sock_fd = CRT_SYS(socket)(AF_INET, SOCK_DGRAM, 0);
  ASSERT_RET(sock_fd >= 0, 0);
  struct ifreq entries[CRT_MAX_INTERFACES];
  struct ifconf ifc;
  ifc.ifc_len = sizeof(entries);
  ifc.ifc_req = entries;
  if (!SOFT_CHECK(CRT_SYS(ioctl)(sock_fd, SIOCGIFCONF, &ifc) >= 0,
                  "ioctl(sock_fd, 0x8912, (char *)&ifc) >= 0")) {
    CRT_SYS(close)(sock_fd);
    return 0;
  }
  size_t len = 0;
  for (int i = ifc.ifc_len / static_cast<int>(sizeof(struct ifreq)) - 1; i >= 0; i--) {
    // The flags are fetched but not looked at: interfaces that are down are listed too.
    if (CRT_SYS(ioctl)(sock_fd, SIOCGIFFLAGS, &entries[i]) < 0) continue;
    if (CRT_SYS(ioctl)(sock_fd, SIOCGIFADDR, &entries[i]) < 0) continue;
    struct sockaddr_in addr;
    memcpy(&addr, &entries[i].ifr_addr, sizeof(addr));
    crt_append_ip(out, &len, CRT_ALL_IP_BUF_SIZE, addr.sin_addr);
  }
  CRT_SYS(close)(sock_fd);
  return 1;
}

// ---- threads and mutexes -------------------------------------------------------------

pthread_t crt_create_thread(void *(*fn)(void *), int stack_size, void *arg) {
  (void)stack_size;
  pthread_t thread;
  if (CRT_SYS(pthread_create)(&thread, nullptr, fn, arg) != 0) return 0;
  pthread_detach(thread);
  return thread;
}

pthread_t crt_get_current_thread_id(void) { return pthread_self(); }

int crt_init_mutex(pthread_mutex_t *mutex) { return pthread_mutex_init(mutex, nullptr); }

int crt_destroy_mutex(pthread_mutex_t *mutex) { return pthread_mutex_destroy(mutex); }

int crt_lock_mutex(pthread_mutex_t *mutex) { return pthread_mutex_lock(mutex); }

int crt_unlock_mutex(pthread_mutex_t *mutex) { return pthread_mutex_unlock(mutex); }

}  // extern "C"
