// Host lookups (direct and on resolver threads), detached threads and mutexes.
// These tests also run under ThreadSanitizer.
#include <errno.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/crt_linux.h"
#include "testutil.h"

namespace {

// The .invalid domain is reserved and never resolves, so this lookup should fail with or without a
// network.
const char kUnknownHost[] = "no-such-host.invalid";
// Bound on any wait for another thread; a correct run needs a tiny part of it.
const auto kPatience = std::chrono::seconds(20);

// Waits (bounded) until cond holds; the answer is its last value.
template <class Cond>
bool WaitFor(Cond cond) {
  // The steady clock is unaffected by changes to the system time. The condition is tested before
  // the deadline, so one that already holds costs no sleep. It runs repeatedly while other threads
  // work, so whatever it reads must be atomic or locked.
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A resolver thread may be writing done, hence the atomic read. The acquire order keeps later
// reads of ok and ips from moving ahead of it, so wait for 1 here before reading those fields.
int Done(crt_host_to_ip_context *ctx) { return __atomic_load_n(&ctx->done, __ATOMIC_ACQUIRE); }

// The IPv4 addresses the host table gives a name, in file order.
std::vector<std::string> HostTableAddresses(const std::string &name) {
  std::vector<std::string> found;
  // If the file cannot be opened the loop gets no lines, and the empty result makes
  // REQUIRE_LOCALHOST_TABLE skip the test.
  std::ifstream hosts("/etc/hosts");
  for (std::string line; std::getline(hosts, line);) {
    // Without a '#', find returns npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string addr, word;
    // Blank and comment-only lines have no first word, and a colon marks an IPv6 address, so "::1
    // localhost" adds nothing.
    if (!(words >> addr) || addr.find(':') != std::string::npos) continue;
    while (words >> word)
      if (word == name) found.push_back(addr);
  }
  return found;
}

// Skips the calling test unless the host table gives localhost exactly 127.0.0.1.
#define REQUIRE_LOCALHOST_TABLE()                                                      \
  do {                                                                                 \
    if (HostTableAddresses("localhost") != std::vector<std::string>{"127.0.0.1"})      \
      GTEST_SKIP() << "the host table does not map localhost to 127.0.0.1 alone";      \
  } while (0)

// Lookups with a known answer, direct or on a resolver thread.
struct LookupCase {
  // The name is both the input and the trace label. In a direct lookup ok is the expected return
  // value, in a threaded one the expected ctx->ok; a failed lookup goes with an empty text.
  const char *name;
  int ok;
  const char *text;
};
const LookupCase kLookupCases[] = {
    {"localhost", 1, "127.0.0.1\n"}, {kUnknownHost, 0, ""}, {"127.0.0.1", 1, "127.0.0.1\n"}};

TEST(CrtResolver, GetHostByNameAnswersAndEmptiesOnFailure) {
  REQUIRE_LOCALHOST_TABLE();
  for (const LookupCase &c : kLookupCases) {
    SCOPED_TRACE(c.name);
    char out[256];
    // The fill shows that a failed lookup writes the terminator itself instead of relying on a
    // zeroed buffer.
    std::fill(std::begin(out), std::end(out), 'x');
    EXPECT_EQ(crt_gethostbyname(c.name, out), c.ok);
    EXPECT_STREQ(out, c.text);
  }
}

TEST(CrtResolver, BoundedLookupLeavesOutWhatDoesNotFit) {
  REQUIRE_LOCALHOST_TABLE();
  struct {
    int capacity;
    const char *text;
  } cases[] = {{1, ""}, {10, ""}, {11, "127.0.0.1\n"}, {64, "127.0.0.1\n"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.capacity);
    char out[80];
    std::fill(std::begin(out), std::end(out), 'x');
    EXPECT_EQ(crt_gethostbyname_bounded("localhost", out, c.capacity), 1);
    EXPECT_STREQ(out, c.text);
    // Bytes from capacity onward must still hold the fill, which catches a write even one past the
    // limit.
    for (size_t i = c.capacity; i < sizeof(out); i++) ASSERT_EQ(out[i], 'x') << "wrote at " << i;
  }
}

TEST(CrtResolver, BadArgumentsFailWithAnAssertion) {
  LogCapture log;
  char out[16] = "x";
  EXPECT_EQ(crt_gethostbyname(nullptr, out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(log.HasAssertion("name")) << log.str();
  EXPECT_EQ(crt_gethostbyname("localhost", nullptr), 0);
  EXPECT_TRUE(log.HasAssertion("out")) << log.str();
  // The first call emptied the buffer, so it needs a new mark to show that capacity 0 leaves it
  // untouched.
  out[0] = 'x';
  EXPECT_EQ(crt_gethostbyname_bounded("localhost", out, 0), 0);
  EXPECT_EQ(out[0], 'x') << "nothing is written into a buffer of no room";
  EXPECT_TRUE(log.HasAssertion("capacity >= 1")) << log.str();
}

TEST(CrtResolver, ConcurrentDirectLookupsAreSerialised) {
  REQUIRE_LOCALHOST_TABLE();
  const int kThreads = 4, kRounds = 25;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    // Each thread has its own output buffer, so any mix-up must come from state inside the lookup.
    // The threads only count wrong answers; the check follows the joins, when 4 x 25 = 100 lookups
    // are over.
    threads.emplace_back([&wrong] {
      for (int i = 0; i < kRounds; i++) {
        char out[256];
        if (crt_gethostbyname("localhost", out) != 1 || std::string(out) != "127.0.0.1\n") wrong++;
      }
    });
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(CrtResolverAsync, LookupEndsWithTheAddressText) {
  REQUIRE_LOCALHOST_TABLE();
  for (const LookupCase &c : kLookupCases) {
    SCOPED_TRACE(c.name);
    // This must start as null, because the start call takes any other value for an earlier lookup
    // that it has to replace.
    crt_host_to_ip_context *ctx = nullptr;
    ASSERT_EQ(crt_host_to_ip_async(c.name, &ctx), 1);
    ASSERT_NE(ctx, nullptr);
    // The host is already set when the start returns, while ok and ips have to wait until done is
    // 1.
    EXPECT_STREQ(ctx->host, c.name);
    ASSERT_TRUE(WaitFor([ctx] { return Done(ctx) == 1; }));
    EXPECT_EQ(ctx->ok, c.ok);
    EXPECT_STREQ(ctx->ips, c.text);
    // Freeing takes the address of the pointer so that it can null it, which is what makes a
    // repeated free return 0.
    EXPECT_EQ(crt_free_host_to_ip_context(&ctx), 1);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(crt_free_host_to_ip_context(&ctx), 0) << "a second free finds nothing";
  }
}

TEST(CrtResolverAsync, FreeAtOnceWaitsForTheThread) {
  for (const char *name : {"localhost", kUnknownHost}) {
    SCOPED_TRACE(name);
    crt_host_to_ip_context *ctx = nullptr;
    ASSERT_EQ(crt_host_to_ip_async(name, &ctx), 1);
    // Freeing while the thread may still write: the sanitizers see a write after free.
    EXPECT_EQ(crt_free_host_to_ip_context(&ctx), 1);
    EXPECT_EQ(ctx, nullptr);
  }
  // A missing pointer variable is a different case from a variable holding null, and gives 0 too.
  EXPECT_EQ(crt_free_host_to_ip_context(nullptr), 0);
}

TEST(CrtResolverAsync, NullArgumentsStartNothing) {
  // The marker lives on the stack, so it must not be freed as an earlier lookup: the null host has
  // to be noticed before any replacement begins.
  crt_host_to_ip_context marker = {};
  crt_host_to_ip_context *ctx = &marker;
  EXPECT_EQ(crt_host_to_ip_async(nullptr, &ctx), 0);
  EXPECT_EQ(ctx, &marker) << "the pointer is left alone";
  EXPECT_EQ(crt_host_to_ip_async("localhost", nullptr), 0);
}

TEST(CrtResolverAsync, StartingAgainReplacesTheRunningLookup) {
  REQUIRE_LOCALHOST_TABLE();
  crt_host_to_ip_context *ctx = nullptr;
  ASSERT_EQ(crt_host_to_ip_async(kUnknownHost, &ctx), 1);
  // The first lookup may still be running here. This call disposes of it, so only the one free at
  // the end is needed.
  ASSERT_EQ(crt_host_to_ip_async("localhost", &ctx), 1);
  ASSERT_NE(ctx, nullptr);
  EXPECT_STREQ(ctx->host, "localhost");
  ASSERT_TRUE(WaitFor([ctx] { return Done(ctx) == 1; }));
  EXPECT_EQ(ctx->ok, 1);
  EXPECT_STREQ(ctx->ips, "127.0.0.1\n");
  EXPECT_EQ(crt_free_host_to_ip_context(&ctx), 1);
}

TEST(CrtResolverAsync, ManyLookupsAtOnce) {
  REQUIRE_LOCALHOST_TABLE();
  const int kLookups = 8;
  crt_host_to_ip_context *ctx[kLookups] = {};
  // All lookups are started before the first wait, so that they can overlap. The loops use
  // references because start and free change the array slot itself.
  for (auto &c : ctx) ASSERT_EQ(crt_host_to_ip_async("localhost", &c), 1);
  for (auto &c : ctx) {
    ASSERT_TRUE(WaitFor([c] { return Done(c) == 1; }));
    EXPECT_EQ(c->ok, 1);
    EXPECT_STREQ(c->ips, "127.0.0.1\n");
    EXPECT_EQ(crt_free_host_to_ip_context(&c), 1);
  }
}

// The system's answer when it cannot start another thread.
int RefuseThread(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *) { return EAGAIN; }

TEST(CrtResolverAsync, ThreadStartFailureCompletesTheContext) {
  crt_host_to_ip_context *ctx = nullptr;
  int started;
  {
    // The inner block limits the refusal to the start call.
    SystemCallSwap<crt_sys_pthread_create_fn> refuse("pthread_create", RefuseThread);
    started = crt_host_to_ip_async("localhost", &ctx);
  }
  // The refusal does not show in the return value. The caller gets a context that is already done
  // with ok at 0, so code that polls done needs no separate path for it.
  EXPECT_EQ(started, 1);
  ASSERT_NE(ctx, nullptr);
  // A plain read is enough, as no thread was started that could be writing.
  EXPECT_EQ(ctx->done, 1);
  EXPECT_EQ(ctx->ok, 0);
  EXPECT_STREQ(ctx->ips, "");
  // Only free once nothing is left to wait for, so that a fault fails instead of hanging.
  ASSERT_EQ(ctx->thread_done, 1);
  EXPECT_EQ(crt_free_host_to_ip_context(&ctx), 1);
}

TEST(CrtResolverAsync, OutOfMemoryLeavesNoContext) {
  const char name[] = "localhost";
  // Each row refuses one allocation, recognised by its size: the context itself, or the 10 bytes
  // for "localhost" and its terminator. The condition is the assertion text expected in the log.
  struct {
    size_t refused;
    const char *condition;
  } cases[] = {{CRT_HOST_TO_IP_CONTEXT_SIZE, "context"}, {sizeof(name), "context->host"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.condition);
    crt_host_to_ip_context *ctx = nullptr;
    ASSERT_EQ(crt_host_to_ip_async(kUnknownHost, &ctx), 1);  // freed by the next start
    LogCapture log;
    int started;
    {
      RefuseHeap heap([&c](size_t n) { return n == c.refused; });
      started = crt_host_to_ip_async(name, &ctx);
    }
    EXPECT_EQ(started, 0);
    // The pointer held an earlier lookup, so null shows that the failed start did not leave it
    // dangling.
    EXPECT_EQ(ctx, nullptr);
    EXPECT_TRUE(log.HasAssertion(c.condition)) << log.str();
  }
}

// The mutex guards self, while ran is atomic so that it can be polled without the lock. The probe
// lives on the test's stack and the thread cannot be joined, so the test has to see ran at 1
// before it returns.
struct ThreadProbe {
  pthread_mutex_t mutex;
  std::atomic<int> ran{0};
  pthread_t self{};
};

void *RecordSelf(void *arg) {
  ThreadProbe *probe = static_cast<ThreadProbe *>(arg);
  crt_lock_mutex(&probe->mutex);
  probe->self = crt_get_current_thread_id();
  crt_unlock_mutex(&probe->mutex);
  // Stored after the unlock, as the thread's last use of the probe: once the test sees 1 it may
  // destroy the mutex.
  probe->ran.store(1);
  return nullptr;
}

TEST(CrtThread, CreatedThreadRunsDetachedUnderItsHandle) {
  ThreadProbe probe;
  ASSERT_EQ(crt_init_mutex(&probe.mutex), 0);
  crt_lock_mutex(&probe.mutex);  // the thread cannot record itself before we have its handle
  pthread_t handle = crt_create_thread(RecordSelf, 32768, &probe);
  ASSERT_NE(handle, pthread_t{});
  // The thread is alive (waiting for the mutex), so its attributes can be read.
  pthread_attr_t attr;
  ASSERT_EQ(pthread_getattr_np(handle, &attr), 0);
  // Starts as the opposite of the expected state, so a getter that failed could not pass the
  // check.
  int detach_state = PTHREAD_CREATE_JOINABLE;
  pthread_attr_getdetachstate(&attr, &detach_state);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(detach_state, PTHREAD_CREATE_DETACHED);
  crt_unlock_mutex(&probe.mutex);
  ASSERT_TRUE(WaitFor([&probe] { return probe.ran.load() == 1; }));
  crt_lock_mutex(&probe.mutex);
  EXPECT_TRUE(pthread_equal(probe.self, handle));
  crt_unlock_mutex(&probe.mutex);
  EXPECT_TRUE(pthread_equal(crt_get_current_thread_id(), pthread_self()));
  EXPECT_EQ(crt_destroy_mutex(&probe.mutex), 0);
}

TEST(CrtThread, RefusedThreadIsZeroAndNeverRuns) {
  ThreadProbe probe;
  crt_init_mutex(&probe.mutex);
  pthread_t handle;
  {
    SystemCallSwap<crt_sys_pthread_create_fn> refuse("pthread_create", RefuseThread);
    handle = crt_create_thread(RecordSelf, 0, &probe);
  }
  EXPECT_EQ(handle, pthread_t{});
  // RefuseThread returns without running anything, so there is nothing to wait for before this
  // read.
  EXPECT_EQ(probe.ran.load(), 0);
  crt_destroy_mutex(&probe.mutex);
}

// The value is a plain long, so only the mutex keeps increments from being lost. The finished
// count is atomic and can be polled without the lock.
struct Counter {
  pthread_mutex_t mutex;
  long value = 0;
  std::atomic<int> finished{0};
};

const int kIncrements = 20000;

void *CountUp(void *arg) {
  Counter *counter = static_cast<Counter *>(arg);
  for (int i = 0; i < kIncrements; i++) {
    crt_lock_mutex(&counter->mutex);
    counter->value++;
    crt_unlock_mutex(&counter->mutex);
  }
  // Raised after the last unlock. The threads are detached, so this count is the test's only sign
  // that nobody uses the counter on its stack any more.
  counter->finished++;
  return nullptr;
}

TEST(CrtMutex, ExcludesOtherThreads) {
  const int kThreads = 4;
  Counter counter;
  ASSERT_EQ(crt_init_mutex(&counter.mutex), 0);
  for (int i = 0; i < kThreads; i++)
    ASSERT_NE(crt_create_thread(CountUp, 0, &counter), pthread_t{});
  ASSERT_TRUE(WaitFor([&counter] { return counter.finished.load() == kThreads; }));
  EXPECT_EQ(crt_lock_mutex(&counter.mutex), 0);
  // Four threads with 20000 increments each make 80000; a lost update would leave less.
  EXPECT_EQ(counter.value, static_cast<long>(kThreads) * kIncrements);
  EXPECT_EQ(crt_unlock_mutex(&counter.mutex), 0);
  EXPECT_EQ(crt_destroy_mutex(&counter.mutex), 0);
}

// A default mutex is not recursive: while held, even its owner cannot take it again.
TEST(CrtMutex, IsNotRecursive) {
  pthread_mutex_t mutex;
  ASSERT_EQ(crt_init_mutex(&mutex), 0);
  ASSERT_EQ(crt_lock_mutex(&mutex), 0);
  // trylock answers EBUSY at once, where a second crt_lock_mutex would block this thread for good.
  EXPECT_EQ(pthread_mutex_trylock(&mutex), EBUSY);
  ASSERT_EQ(crt_unlock_mutex(&mutex), 0);
  // This call takes the mutex again, so it has to be unlocked once more before it is destroyed.
  ASSERT_EQ(pthread_mutex_trylock(&mutex), 0) << "unlocking released it";
  EXPECT_EQ(crt_unlock_mutex(&mutex), 0);
  EXPECT_EQ(crt_destroy_mutex(&mutex), 0);
}

}  // namespace
