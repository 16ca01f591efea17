// Sockets over the loopback interface, byte order, address text and the interface list.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/crt_linux.h"
#include "testutil.h"

namespace {

// Upper bound on the polls a loopback connect may need; each poll waits at most 1 ms.
const int kMaxPolls = 5000;
// A descriptor number beyond what a descriptor set can hold.
const int kHighFd = 1500;

// Builds the address of 127.0.0.1. The port is given in host order and both number fields are
// converted here, so callers can pass the result of PortOf directly. Port 0 lets the kernel pick a
// free port at bind.
sockaddr_in Loopback(uint16_t port) {
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// Asks the kernel which port a socket got, which is how a bind to port 0 becomes usable for a
// connect. The answer is in host order; if getsockname fails, the zeroed address makes it 0.
uint16_t PortOf(int sock) {
  sockaddr_in addr = {};
  socklen_t len = sizeof(addr);
  getsockname(sock, reinterpret_cast<sockaddr *>(&addr), &len);
  return ntohs(addr.sin_port);
}

// A TCP socket bound to an ephemeral loopback port; listening when asked. A bound socket
// that does not listen keeps its port closed: a connect to it is refused.
int BoundSocket(bool listening) {
  int s = crt_socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Loopback(0);
  if (crt_bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) return -1;
  if (listening && crt_listen(s, 4) != 0) return -1;
  return s;
}

// Moves a descriptor to number fd (closing the old one); -1 when that is not possible.
int MoveTo(int sock, int fd) {
  rlimit lim;
  getrlimit(RLIMIT_NOFILE, &lim);
  // Number fd is usable only while the soft limit is above it, so 1500 needs a limit of at least
  // 1501. The limit is raised no further than the hard limit; if that is too low, dup2 fails and
  // its -1 becomes the result.
  if (lim.rlim_cur <= static_cast<rlim_t>(fd)) {
    lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, fd + 1);
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  int moved = dup2(sock, fd);
  close(sock);
  return moved;
}

// A non-blocking client whose connect to port has been started.
int StartConnect(uint16_t port, bool high_fd) {
  int s = crt_socket(AF_INET, SOCK_STREAM, 0);
  if (high_fd) s = MoveTo(s, kHighFd);
  // This has to come before the connect, so that the connect returns while the handshake is still
  // pending.
  crt_set_blocking_mode(s, 0);
  sockaddr_in addr = Loopback(port);
  int rc = crt_connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
  // A loopback connect to a closed port may be refused before the call returns, so ECONNREFUSED
  // counts as started, just like EINPROGRESS.
  if (rc != 0 && errno != EINPROGRESS && errno != ECONNREFUSED) {
    close(s);
    return -1;
  }
  return s;
}

// Waits (bounded) until the kernel has ended the connect, one way or the other.
bool WaitConnectEnded(int s) {
  // A refused connect wakes poll too, so a result of 1 says only that the attempt is over. Unlike
  // select, poll takes descriptors above the set size, and it leaves the pending socket error for
  // crt_is_connect_complete to find. Here kMaxPolls serves as a timeout in milliseconds, five
  // seconds.
  pollfd pfd = {s, POLLOUT, 0};
  return poll(&pfd, 1, kMaxPolls) == 1;
}

struct ConnectCase {
  const char *name;
  bool listening;
  bool high_fd;
};

const ConnectCase kConnectCases[] = {
    {"open port", true, false},
    {"open port, descriptor above the set", true, true},
    {"closed port", false, false},
    {"closed port, descriptor above the set", false, true},
};

TEST(CrtSocket, ConnectCompletesOnlyWithAPeer) {
  for (const ConnectCase &c : kConnectCases) {
    SCOPED_TRACE(c.name);
    int server = BoundSocket(c.listening);
    ASSERT_GE(server, 0);
    int client = StartConnect(PortOf(server), c.high_fd);
    ASSERT_GE(client, 0);
    if (c.high_fd) {
      EXPECT_EQ(client, kHighFd);
    }
    if (c.listening) {
      // Nothing accepts the connection: the kernel completes the handshake from the listen backlog
      // alone. The count stays below kMaxPolls only if some poll reported completion.
      int polls = 0;
      while (polls < kMaxPolls && !crt_is_connect_complete(client)) polls++;
      EXPECT_LT(polls, kMaxPolls) << "the connect never completed";
      EXPECT_EQ(crt_is_connect_complete(client), 1) << "a completed connect stays complete";
    } else {
      // Without this wait the zeros below could simply mean that the connect was still in
      // progress.
      ASSERT_TRUE(WaitConnectEnded(client));
      // The first poll consumes the pending error; later polls must not mistake the
      // error-free but peerless socket for a connection.
      for (int i = 0; i < 20; i++) EXPECT_EQ(crt_is_connect_complete(client), 0) << "poll " << i;
    }
    crt_closesocket(client);
    crt_closesocket(server);
  }
}

TEST(CrtSocket, ConnectCompleteOnBadDescriptorIsZero) {
  // One number is negative and the other, 1501, lies beyond a descriptor set; both have to give 0
  // without touching a set out of its range.
  for (int fd : {-1, kHighFd + 1}) {
    SCOPED_TRACE(fd);
    EXPECT_EQ(crt_is_connect_complete(fd), 0);
  }
}

// A connected pair over loopback: client (non-blocking afterwards) and accepted peer.
class ConnectedPair : public ::testing::Test {
 protected:
  // The connect is blocking, yet one thread can do both ends, because the handshake finishes in
  // the backlog before the accept. If a step fails, descriptors not yet opened are still -1 and
  // TearDown passes over them.
  void SetUp() override {
    server_ = BoundSocket(true);
    ASSERT_GE(server_, 0);
    client_ = crt_socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback(PortOf(server_));
    ASSERT_EQ(crt_connect(client_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    peer_ = crt_accept(server_, nullptr, nullptr);
    ASSERT_GE(peer_, 0);
  }
  void TearDown() override {
    for (int s : {client_, peer_, server_})
      if (s >= 0) crt_closesocket(s);
  }
  // A value of -1 means nothing to close. A test that closes one of these itself has to set it
  // back to -1, or TearDown would close the same number twice.
  int server_ = -1, client_ = -1, peer_ = -1;
};

TEST_F(ConnectedPair, BlockingModeSetsAndClearsOnlyTheNonBlockingFlag) {
  // The flags before the first change are the baseline: each round compares all bits except
  // O_NONBLOCK with them, so overwriting the whole set would show up.
  int before = fcntl(client_, F_GETFL);
  // The 7 shows that a nonzero value other than 1 also means blocking; the last row sets the flag
  // again after it was cleared.
  struct {
    int blocking;
    bool non_blocking;
  } cases[] = {{0, true}, {1, false}, {7, false}, {0, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.blocking);
    EXPECT_EQ(crt_set_blocking_mode(client_, c.blocking), 1);
    int flags = fcntl(client_, F_GETFL);
    EXPECT_EQ((flags & O_NONBLOCK) != 0, c.non_blocking);
    EXPECT_EQ(flags & ~O_NONBLOCK, before & ~O_NONBLOCK);
  }
  EXPECT_EQ(crt_set_blocking_mode(-1, 0), 1) << "the result does not depend on the calls";
}

TEST_F(ConnectedPair, SendAndReceive) {
  const char text[] = "ping";
  // The size is 5, as the terminating zero is sent too; that lets the received bytes be compared
  // as a string.
  EXPECT_EQ(crt_send(client_, text, sizeof(text), 0), static_cast<int>(sizeof(text)));
  char got[16] = {};
  EXPECT_EQ(crt_recv(peer_, got, sizeof(got), 0), static_cast<int>(sizeof(text)));
  EXPECT_STREQ(got, text);
}

TEST_F(ConnectedPair, IdleNonBlockingReceiveIsNotBroken) {
  crt_set_blocking_mode(client_, 0);
  char buf[8];
  // Cleared so that EAGAIN can only come from the receive. crt_is_socket_broken then judges that
  // same errno, so nothing that changes it may be put in between.
  errno = 0;
  EXPECT_EQ(crt_recv(client_, buf, sizeof(buf), 0), -1);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(crt_is_socket_broken(), 0);
}

TEST_F(ConnectedPair, ResetAndClosedConnectionsAreBroken) {
  void (*previous)(int) = crt_socket_start();
  EXPECT_EQ(crt_socket_start(), SIG_IGN) << "the second start returns the first's handler";
  // Closing with a zero linger time resets the connection.
  linger off = {1, 0};
  // The option decides how the close behaves, so it must be set first. The peer then sends a reset
  // instead of an orderly end, and the client's receive fails with ECONNRESET rather than
  // returning 0.
  setsockopt(peer_, SOL_SOCKET, SO_LINGER, &off, sizeof(off));
  crt_closesocket(peer_);
  peer_ = -1;
  char buf[8];
  ASSERT_EQ(crt_recv(client_, buf, sizeof(buf), 0), -1);
  EXPECT_EQ(errno, ECONNRESET);
  EXPECT_EQ(crt_is_socket_broken(), 1);
  // With SIGPIPE ignored, writing to the dead connection fails instead of ending us.
  EXPECT_EQ(crt_send(client_, "x", 1, 0), -1);
  // The receive has already consumed the reset error, so the send fails with EPIPE, which has to
  // count as broken as well.
  EXPECT_EQ(crt_is_socket_broken(), 1);
  crt_socket_end();
  // The signal handler belongs to the whole process, so the one found at the start is put back for
  // the tests that follow.
  signal(SIGPIPE, previous);
}

TEST(CrtSocket, SocketIsBrokenJudgesErrno) {
  struct {
    int error;
    int broken;
  } cases[] = {{EINTR, 0}, {EAGAIN, 0}, {EWOULDBLOCK, 0}, {ECONNRESET, 1},
               {EPIPE, 1},  {ENOTCONN, 1}, {0, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.error);
    // Set directly before the call, since the trace and the checks around it might change errno.
    errno = c.error;
    EXPECT_EQ(crt_is_socket_broken(), c.broken);
  }
}

TEST(CrtSocket, BindReusesAddressAndRefusesABusyPort) {
  int first = BoundSocket(true);
  ASSERT_GE(first, 0);
  int reuse = 0;
  socklen_t len = sizeof(reuse);
  getsockopt(first, SOL_SOCKET, SO_REUSEADDR, &reuse, &len);
  EXPECT_NE(reuse, 0);
  int second = crt_socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Loopback(PortOf(first));
  // On Linux SO_REUSEADDR does not let a second socket bind to a port that has a listener, so the
  // bind fails although the option is on.
  EXPECT_EQ(crt_bind(second, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), -1);
  crt_closesocket(second);
  crt_closesocket(first);
}

TEST(CrtByteOrder, HtonsSwapsTheLowSixteenBits) {
  // Values wider than 16 bits lose their upper part: 0x12345678 counts as 0x5678 and gives 0x7856,
  // and 0x10000 gives 0.
  const unsigned int cases[] = {0x1234, 0x0, 0xffff, 0xff00, 0x12345678, 0xffffffff, 0x10000};
  for (unsigned int v : cases) {
    SCOPED_TRACE(v);
    EXPECT_EQ(crt_htons(v), htons(static_cast<uint16_t>(v)));
  }
  EXPECT_EQ(crt_htons(0x1234), 0x3412);
}

TEST(CrtAddress, InetNtoaGivesTheDottedForm) {
  const char *cases[] = {"127.0.0.1", "0.0.0.0", "255.255.255.255", "192.0.2.33", "10.1.20.255"};
  for (const char *text : cases) {
    SCOPED_TRACE(text);
    EXPECT_STREQ(crt_inet_ntoa(inet_addr(text)), text);
  }
}

TEST(CrtAddress, GetHostNameMatchesTheSystem) {
  char ours[256] = {}, system[256] = {};
  ASSERT_EQ(crt_gethostname(ours, sizeof(ours)), 0);
  gethostname(system, sizeof(system));
  EXPECT_STREQ(ours, system);
}

// A newline at the end adds no empty entry: "a\nb\n" gives two lines.
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CrtAddress, AllIpListsEveryInterfaceAddressLoopbackLast) {
  // The 16 spare bytes take a small overrun, and the fill makes a terminator placed beyond
  // CRT_ALL_IP_BUF_SIZE show up as a text that is too long.
  char out[CRT_ALL_IP_BUF_SIZE + 16];
  std::fill(std::begin(out), std::end(out), 'x');
  ASSERT_EQ(crt_get_all_ip(out), 1);
  std::string text = out;
  ASSERT_LT(text.size(), static_cast<size_t>(CRT_ALL_IP_BUF_SIZE));
  ASSERT_GE(text.size(), 10u);
  EXPECT_EQ(text.substr(text.size() - 10), "127.0.0.1\n");
  EXPECT_EQ(text.back(), '\n');

  std::vector<std::string> expected;
  ifaddrs *list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  for (ifaddrs *p = list; p; p = p->ifa_next) {
    // An interface entry may have no address at all, so the pointer is tested before its family is
    // read.
    if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET) continue;
    // inet_ntoa reuses one buffer, so the text is copied into a string before the next call.
    expected.push_back(inet_ntoa(reinterpret_cast<sockaddr_in *>(p->ifa_addr)->sin_addr));
  }
  freeifaddrs(list);
  std::vector<std::string> got = Lines(text);
  // Interface order is not compared. Sorting keeps duplicates, so an address that is missing or
  // listed twice still fails.
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

TEST(CrtAddress, AllIpWithoutBufferFails) {
  LogCapture log;
  EXPECT_EQ(crt_get_all_ip(nullptr), 0);
  EXPECT_TRUE(log.HasAssertion("out")) << log.str();
}

}  // namespace
