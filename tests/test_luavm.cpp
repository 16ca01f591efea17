// Tests of CLuaVm: ownership, loading, protected and stepped runs, error reports, the stack.
#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lua.hpp>

#include "common/luavm.h"
#include "common/mem.h"
#include "testutil.h"

namespace {

// The message pieces of the located messages in a log text ("<file>(<line>):<piece>\r\n").
std::vector<std::string> Pieces(const std::string &log) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::string line = log.substr(start, end - start);
    size_t colon = line.find("):");
    out.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
  }
  return out;
}

bool EndsWith(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

int DumpWriter(lua_State *, const void *p, size_t n, void *out) {
  static_cast<std::string *>(out)->append(static_cast<const char *>(p), n);
  return 0;
}

// The precompiled form of a chunk, made in a state of its own.
std::string Precompile(const char *src) {
  lua_State *L = luaL_newstate();
  std::string out;
  if (luaL_loadstring(L, src) == LUA_OK) lua_dump(L, DumpWriter, &out, 0);
  lua_close(L);
  return out;
}

int g_finalized = 0;
int MarkFinalized(lua_State *) {
  g_finalized++;
  return 0;
}

// Leaves a global whose finalizer counts in g_finalized when the state is closed.
void ArmFinalizer(lua_State *L) {
  lua_pushcfunction(L, MarkFinalized);
  lua_setglobal(L, "mark");
  ASSERT_EQ(luaL_dostring(L, "sentinel = setmetatable({}, {__gc = mark})"), LUA_OK);
}

// Steps until StepRun stops pausing; returns its last status and the number of pauses.
int StepToEnd(CLuaVm &vm, int nargs, int *pauses) {
  const int kMaxPauses = 1000000;
  *pauses = 0;
  int status = vm.StepRun(nargs);
  while (status == 1 && *pauses < kMaxPauses) {
    ++*pauses;
    status = vm.StepRun(0);
  }
  return status;
}

// Defines the script's globals by running it whole.
void DefineIn(CLuaVm &vm, const std::string &src) {
  ASSERT_EQ(vm.LoadMem(src.data(), static_cast<int>(src.size()), "=defs"), 1);
  ASSERT_EQ(vm.Run(0, 0), 1);
}

class LuaVmTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(vm.Init(), 1); }
  void Define(const std::string &src) { DefineIn(vm, src); }
  lua_State *L() { return vm.GetLuaState(); }
  CLuaVm vm;
};

TEST(LuaVmLifecycle, OnlyAnOwnedStateIsClosed) {
  struct Case {
    bool borrow;
    bool by_destructor;
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "borrow=" << c.borrow << " destructor=" << c.by_destructor);
    lua_State *owner = c.borrow ? luaL_newstate() : nullptr;
    if (owner) luaL_openlibs(owner);
    g_finalized = 0;
    {
      CLuaVm vm;
      ASSERT_EQ(c.borrow ? vm.Init(owner) : vm.Init(), 1);
      EXPECT_EQ(vm.mIsBorrowed, c.borrow);
      ASSERT_NE(vm.GetLuaState(), nullptr);
      ArmFinalizer(vm.GetLuaState());
      if (!c.by_destructor) {
        EXPECT_EQ(vm.Destroy(), 1);
        EXPECT_EQ(vm.GetLuaState(), nullptr);
        EXPECT_FALSE(vm.mIsBorrowed);
      }
    }
    EXPECT_EQ(g_finalized, c.borrow ? 0 : 1);
    if (c.borrow) {
      EXPECT_EQ(luaL_dostring(owner, "return 40 + 2"), LUA_OK);
      EXPECT_EQ(lua_tointeger(owner, -1), 42);
      lua_close(owner);
      EXPECT_EQ(g_finalized, 1);
    }
  }
}

TEST_F(LuaVmTest, LoadsTextAndPrecompiledChunksFromFileAndMemory) {
  const char *src = "return 6 * 7";
  const std::string binary = Precompile(src);
  ASSERT_FALSE(binary.empty());
  ASSERT_EQ(binary[0], '\x1b');  // Lua's precompiled signature
  TempDir dir;
  enum From { kFile, kBuffer, kStream };
  struct Case {
    const char *what;
    From from;
    std::string bytes;
  } cases[] = {
      {"text file", kFile, src},          {"precompiled file", kFile, binary},
      {"text buffer", kBuffer, src},      {"precompiled buffer", kBuffer, binary},
      {"text stream", kStream, src},      {"precompiled stream", kStream, binary},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    int loaded = 0;
    if (c.from == kFile) {
      WriteBytesToPath(dir / "chunk.lua", c.bytes);
      loaded = vm.LoadFile((dir / "chunk.lua").c_str());
    } else if (c.from == kBuffer) {
      loaded = vm.LoadMem(c.bytes.data(), static_cast<int>(c.bytes.size()), "chunk");
    } else {
      CMem mem;
      ASSERT_EQ(mem.SetRawBuf(const_cast<char *>(c.bytes.data()), static_cast<int>(c.bytes.size()), true), 1);
      loaded = vm.LoadMem(&mem, "chunk");
    }
    ASSERT_EQ(loaded, 1);
    ASSERT_EQ(vm.GetTop(), 1);
    EXPECT_EQ(lua_type(L(), -1), LUA_TFUNCTION);
    ASSERT_EQ(vm.Run(0, 1), 1);
    EXPECT_EQ(vm.ToNumber(-1), 42.0);
    EXPECT_EQ(log.str(), "");
    vm.ClearStack();
  }
}

// Failed loads and bad arguments log one located line and leave the stack as it was.
TEST_F(LuaVmTest, FailuresLogOneLineAndChangeNothing) {
  TempDir dir;
  WriteBytesToPath(dir / "broken_file.lua", "x = = 1");
  const std::string missing = dir / "missing_file.lua";
  const std::string broken = dir / "broken_file.lua";
  CLuaVm empty;
  CMem stream;
  ASSERT_EQ(stream.SetStr("return (("), 1);
  struct Case {
    const char *what;
    std::function<int()> call;
    const char *in_piece;  // a load error carries the chunk name
  } cases[] = {
      {"syntax error in buffer", [&] { return vm.LoadMem("x = = 1", 7, "cfg_chunk"); }, "cfg_chunk"},
      {"syntax error in stream", [&] { return vm.LoadMem(&stream, "=stream_chunk"); }, "stream_chunk:"},
      {"syntax error in file", [&] { return vm.LoadFile(broken.c_str()); }, "broken_file.lua:1:"},
      {"missing file", [&] { return vm.LoadFile(missing.c_str()); }, "missing_file.lua"},
      {"LoadFile null name", [&] { return vm.LoadFile(nullptr); }, "assertion fail \"filename && mL\""},
      {"LoadFile without state", [&] { return empty.LoadFile("x.lua"); }, "assertion fail \"filename && mL\""},
      {"LoadMem null stream", [&] { return vm.LoadMem(static_cast<CMem *>(nullptr), "n"); },
       "assertion fail \"mem && name\""},
      {"LoadMem null name", [&] { return vm.LoadMem(&stream, nullptr); }, "assertion fail \"mem && name\""},
      {"LoadMem negative size", [&] { return vm.LoadMem("return 1", -1, "n"); }, "assertion fail \"size >= 0\""},
      {"LoadMem without state", [&] { return empty.LoadMem("return 1", 8, "n"); }, "assertion fail \"mL\""},
      {"GetGlobal", [&] { return vm.GetGlobal(nullptr); }, "assertion fail \"name\""},
      {"GetGlobalFunction", [&] { return vm.GetGlobalFunction(nullptr) ? 1 : 0; }, "assertion fail \"name\""},
      {"SetGlobal", [&] { return vm.SetGlobal(nullptr); }, "assertion fail \"name\""},
      {"PushString", [&] { return vm.PushString(nullptr); }, "assertion fail \"str\""},
      {"ReportError without state", [&] { return empty.ReportError(); }, "assertion fail \"mL\""},
      {"FullGC without state", [&] { return empty.FullGC(); }, "assertion fail \"mL\""},
      {"DumpStack", [&] { return CLuaVm::DumpStack(nullptr); }, "assertion fail \"L\""},
  };
  vm.PushInteger(7);  // a value a wrongly executed SetGlobal would consume
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(vm.GetTop(), 1);
    EXPECT_EQ(vm.ToNumber(1), 7.0);
    std::vector<std::string> pieces = Pieces(log.str());
    ASSERT_EQ(pieces.size(), 1u) << log.str();
    EXPECT_EQ(log.str().find("luavm.cpp("), 0u) << log.str();
    EXPECT_NE(pieces[0].find(c.in_piece), std::string::npos) << pieces[0];
  }
}

TEST_F(LuaVmTest, RunReportsErrorsAndLeavesOnlyNonStringValues) {
  struct Case {
    const char *chunk;
    const char *logged_piece_end;  // end of the one logged piece
    int type_left;                 // type of the value left per call, LUA_TNONE for none
  } cases[] = {
      {"error('boom')", "boom", LUA_TNONE},
      {"error(42)", "42", LUA_TNONE},
      {"error({code = 1})", "assertion fail \"msg\"", LUA_TTABLE},
      {"error()", "assertion fail \"msg\"", LUA_TNIL},
      {"local t = nil; return t.x", "attempt to index a nil value (local 't')", LUA_TNONE},
  };
  const int kCalls = 3;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.chunk);
    for (int call = 1; call <= kCalls; call++) {
      LogCapture log;
      ASSERT_EQ(vm.LoadMem(c.chunk, static_cast<int>(std::string(c.chunk).size()), "=err"), 1);
      EXPECT_EQ(vm.Run(0, 0), 0);
      std::vector<std::string> pieces = Pieces(log.str());
      ASSERT_EQ(pieces.size(), 1u) << log.str();
      EXPECT_TRUE(EndsWith(pieces[0], c.logged_piece_end)) << pieces[0];
      EXPECT_EQ(vm.GetTop(), c.type_left == LUA_TNONE ? 0 : call);
      if (c.type_left != LUA_TNONE) {
        EXPECT_EQ(lua_type(L(), -1), c.type_left);
      }
    }
    vm.ClearStack();
  }
}

TEST_F(LuaVmTest, RunPassesArgumentsAndResults) {
  Define("function divmod(a, b) return a // b, a % b end");
  ASSERT_TRUE(vm.GetGlobalFunction("divmod"));
  vm.PushInteger(17);
  vm.PushInteger(5);
  ASSERT_EQ(vm.Run(2, 2), 1);
  ASSERT_EQ(vm.GetTop(), 2);
  EXPECT_EQ(vm.ToNumber(1), 3.0);
  EXPECT_EQ(vm.ToNumber(2), 2.0);
}

// Runs under a time limit read from a fake clock that only the script moves: tick() moves it
// on by one millisecond (and counts its calls), wait(ms) by ms, as a C function that takes
// long would. Every tick is followed by more than 256 instructions, so the hook looks at the
// clock between any two ticks.
class LuaVmTimeoutTest : public LuaVmTest {
 protected:
  void SetUp() override {
    LuaVmTest::SetUp();
    clock_ = &clock;
    ticks = 0;
    lua_register(L(), "tick", Tick);
    lua_register(L(), "wait", Wait);
    Define("function work() tick() for _ = 1, 300 do end end");
  }
  void TearDown() override { clock_ = nullptr; }
  // Moves crt_get_sys_timer to `left` milliseconds before it wraps around to 0, in steps
  // it counts (a day or more would be taken for a clock jump).
  void BringCounterToWrap(uint32_t left) {
    const uint32_t kStep = 86399999;
    uint32_t now = crt_get_sys_timer();
    for (; UINT32_MAX - now > kStep; now = crt_get_sys_timer()) clock.Advance(kStep);
    clock.Advance(UINT32_MAX - now - left);
    ASSERT_EQ(crt_get_sys_timer(), UINT32_MAX - left);
  }
  // Loads and runs the chunk with one value below it, which must stay; the log in *log.
  int RunChunk(const std::string &chunk, std::string *log) {
    LogCapture capture;
    vm.PushString("below");
    EXPECT_EQ(vm.LoadMem(chunk.data(), static_cast<int>(chunk.size()), "=limited"), 1);
    int result = vm.Run(0, 1);
    *log = capture.str();
    return result;
  }
  static int Tick(lua_State *) {
    ticks++;
    clock_->Advance(1);
    return 0;
  }
  static int Wait(lua_State *L) {
    clock_->Advance(luaL_checkinteger(L, 1));
    return 0;
  }
  FakeClock clock{1700000000000};
  static FakeClock *clock_;
  static int ticks;
};
FakeClock *LuaVmTimeoutTest::clock_ = nullptr;
int LuaVmTimeoutTest::ticks = 0;

// A script that runs past the limit is ended at the first hook after it, however it catches
// errors (were it not, the loops would end and return); a script within the limit is not,
// also when the counter wraps around meanwhile.
TEST_F(LuaVmTimeoutTest, RunEndsACallPastTheLimit) {
  const uint32_t kLimit = 5;
  struct Case {
    const char *what;
    const char *chunk;
    const char *result;  // null when the limit ends the call
    int ticks;
  } cases[] = {
      {"long loop", "for _ = 1, 100 do work() end return 'escaped'", nullptr, 6},
      {"pcall catches every error",
       "for _ = 1, 100 do pcall(function() while true do work() end end) end return 'escaped'", nullptr, 6},
      {"xpcall handler returns it",
       "for _ = 1, 100 do xpcall(function() while true do work() end end, function(m) return m end) end "
       "return 'escaped'",
       nullptr, 6},
      {"caught inside coroutines",
       "for _ = 1, 100 do coroutine.resume(coroutine.create(function() while true do work() end end)) end "
       "return 'escaped'",
       nullptr, 6},
      {"pcall inside a coroutine",
       "coroutine.wrap(function() for _ = 1, 100 do pcall(function() while true do work() end end) end end)() "
       "return 'escaped'",
       nullptr, 6},
      {"time inside a C function", "wait(6) for _ = 1, 300 do end return 'late'", nullptr, 0},
      {"as long as the limit", "for _ = 1, 5 do work() end return 'in time'", "in time", 5},
  };
  ASSERT_EQ(vm.SetRunTimeout(kLimit), 1);
  for (bool near_wrap : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (near_wrap ? ", counter wraps" : ""));
      if (near_wrap) BringCounterToWrap(2);
      ticks = 0;
      std::string log;
      EXPECT_EQ(RunChunk(c.chunk, &log), c.result ? 1 : 0);
      EXPECT_EQ(ticks, c.ticks);
      std::vector<std::string> pieces = Pieces(log);
      if (c.result) {
        EXPECT_EQ(log, "");
        ASSERT_EQ(vm.GetTop(), 2);
        EXPECT_STREQ(lua_tostring(L(), -1), c.result);
        vm.Pop(1);
      } else {
        ASSERT_EQ(pieces.size(), 1u) << log;
        EXPECT_TRUE(EndsWith(pieces[0], "run timed out after 5 ms")) << pieces[0];
      }
      ASSERT_EQ(vm.GetTop(), 1);
      EXPECT_STREQ(lua_tostring(L(), 1), "below");
      // The same state runs on under the same limit, with its hook every 256 instructions.
      EXPECT_EQ(lua_gethookcount(L()), LUAVM_HOOK_COUNT);
      ticks = 0;
      EXPECT_EQ(RunChunk("for _ = 1, 3 do work() end return 'short'", &log), 1);
      EXPECT_EQ(log, "");
      EXPECT_EQ(ticks, 3);
      EXPECT_STREQ(lua_tostring(L(), -1), "short");
      vm.ClearStack();
    }
  }
}

// No limit after Init or once 0 is set, and none for StepRun: far past 5 ms, all finish.
TEST_F(LuaVmTimeoutTest, NoLimitAfterInitAfterZeroAndForStepRun) {
  const char *chunk = "for _ = 1, 50 do work() end return 'all'";
  struct Case {
    const char *what;
    std::vector<uint32_t> limits;  // set in turn
    bool stepped;
  } cases[] = {{"after Init", {}, false}, {"0 after 5", {5, 0}, false}, {"stepped under 5", {5}, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t ms : c.limits) ASSERT_EQ(vm.SetRunTimeout(ms), 1);
    std::string log;
    ticks = 0;
    if (c.stepped) {
      ASSERT_EQ(vm.LoadMem("", 0, "=empty"), 1);
      ASSERT_EQ(vm.PrepareStepRun(), 1);
      ASSERT_EQ(vm.LoadMem(chunk, static_cast<int>(strlen(chunk)), "=stepped"), 1);
      int pauses = 0;
      EXPECT_EQ(StepToEnd(vm, 0, &pauses), 0);
      EXPECT_GE(pauses, 50 * 300 / LUAVM_HOOK_COUNT - 1);
    } else {
      EXPECT_EQ(RunChunk(chunk, &log), 1);
      EXPECT_EQ(log, "");
      lua_remove(L(), 1);  // "below"
    }
    EXPECT_EQ(ticks, 50);
    ASSERT_EQ(vm.GetTop(), 1);
    EXPECT_STREQ(lua_tostring(L(), -1), "all");
    vm.ClearStack();
  }
}

TEST_F(LuaVmTest, PrepareStepRunRunsTheChunkAndReportsItsErrors) {
  const char *good = "stepped_ready = true";
  ASSERT_EQ(vm.LoadMem(good, static_cast<int>(std::string(good).size()), "=good"), 1);
  ASSERT_EQ(vm.PrepareStepRun(), 1);
  EXPECT_EQ(vm.GetTop(), 0);
  EXPECT_EQ(vm.GetGlobal("stepped_ready"), LUA_TBOOLEAN);
  vm.ClearStack();

  LogCapture log;
  const char *bad = "error('prep boom')";
  ASSERT_EQ(vm.LoadMem(bad, static_cast<int>(std::string(bad).size()), "=bad"), 1);
  EXPECT_EQ(vm.PrepareStepRun(), 0);
  EXPECT_EQ(vm.GetTop(), 0);
  ASSERT_EQ(Pieces(log.str()).size(), 1u);
  EXPECT_NE(log.str().find("prep boom\r\n"), std::string::npos);
}

TEST_F(LuaVmTest, StepRunSlicesEvery256Instructions) {
  // Two instructions per iteration (add, loop), so n iterations take about 2n / 256 slices.
  Define("function loop(n) local s = 0 for i = 1, n do s = s + i end return s, 'done' end");
  ASSERT_EQ(vm.LoadMem("", 0, "=empty"), 1);
  ASSERT_EQ(vm.PrepareStepRun(), 1);
  struct Case {
    int n;
    int min_pauses;
    int max_pauses;
  } cases[] = {{10, 0, 0}, {3000, 5, 50}, {25600, 100, 400}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    ASSERT_TRUE(vm.GetGlobalFunction("loop"));
    vm.PushInteger(c.n);
    int pauses = 0;
    ASSERT_EQ(StepToEnd(vm, 1, &pauses), 0);
    EXPECT_GE(pauses, c.min_pauses);
    EXPECT_LE(pauses, c.max_pauses);
    ASSERT_EQ(vm.GetTop(), 2);
    EXPECT_EQ(vm.ToNumber(1), static_cast<double>(c.n) * (c.n + 1) / 2);
    EXPECT_STREQ(lua_tostring(L(), 2), "done");
    vm.ClearStack();
  }
}

TEST(LuaVmStep, StepRunErrorsGiveMinusOne) {
  struct Case {
    const char *function;
    int n;
    bool pauses_first;
    const char *message;
  } cases[] = {{"early", 0, false, "stepped boom"}, {"late", 5000, true, "late boom"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function);
    CLuaVm vm;  // a thread that failed stays dead, so each case has a state of its own
    ASSERT_EQ(vm.Init(), 1);
    DefineIn(vm, "function early() error('stepped boom') end "
                 "function late(n) for i = 1, n do end error('late boom') end");
    ASSERT_EQ(vm.LoadMem("", 0, "=empty"), 1);
    ASSERT_EQ(vm.PrepareStepRun(), 1);
    ASSERT_TRUE(vm.GetGlobalFunction(c.function));
    vm.PushInteger(c.n);
    LogCapture log;
    int pauses = 0;
    EXPECT_EQ(StepToEnd(vm, 1, &pauses), -1);
    EXPECT_EQ(pauses > 0, c.pauses_first);
    std::vector<std::string> pieces = Pieces(log.str());
    ASSERT_EQ(pieces.size(), 1u) << log.str();
    EXPECT_NE(pieces[0].find(c.message), std::string::npos) << pieces[0];
  }
}

TEST_F(LuaVmTest, RunLeavesStepMode) {
  const std::string long_chunk = "local s = 0 for i = 1, 5000 do s = s + i end long_sum = s";
  Define("function long() local s = 0 for i = 1, 5000 do s = s + i end return s end");
  ASSERT_EQ(vm.LoadMem("", 0, "=empty"), 1);
  ASSERT_EQ(vm.PrepareStepRun(), 1);
  // In step mode a protected call made directly on the state cannot last 256 instructions.
  lua_getglobal(L(), "long");
  EXPECT_NE(lua_pcall(L(), 0, 1, 0), LUA_OK);
  vm.ClearStack();
  // Neither can a further PrepareStepRun: it runs its chunk under the hook already there.
  {
    LogCapture log;
    ASSERT_EQ(vm.LoadMem(long_chunk.data(), static_cast<int>(long_chunk.size()), "=long"), 1);
    EXPECT_EQ(vm.PrepareStepRun(), 0);
    ASSERT_EQ(Pieces(log.str()).size(), 1u) << log.str();
    EXPECT_EQ(vm.GetTop(), 0);
  }
  ASSERT_TRUE(vm.GetGlobalFunction("long"));
  ASSERT_EQ(vm.Run(0, 1), 1);
  EXPECT_EQ(vm.ToNumber(-1), 5000.0 * 5001 / 2);
  vm.ClearStack();
  // After Run the chunk of a PrepareStepRun runs to its end.
  ASSERT_EQ(vm.LoadMem(long_chunk.data(), static_cast<int>(long_chunk.size()), "=long"), 1);
  ASSERT_EQ(vm.PrepareStepRun(), 1);
  vm.GetGlobal("long_sum");
  EXPECT_EQ(vm.ToNumber(-1), 5000.0 * 5001 / 2);
}

// Every prepared thread is sliced, whether the wrapper's state is a main state or a coroutine
// thread adopted from its owner, and several of them step in turn on one Lua universe. A
// slice ended inside a script coroutine must not leave the stepped thread pausing at every
// instruction afterwards.
TEST(LuaVmStep, EveryPreparedThreadIsSliced) {
  lua_State *owner = luaL_newstate();
  luaL_openlibs(owner);
  ASSERT_EQ(luaL_dostring(owner, R"(
    function loop(n) local s = 0 for i = 1, n do s = s + i end return s end
    function after_coroutine(n)
      local co = coroutine.wrap(function() local x = 0 for k = 1, 300 do x = x + k end return x end)
      return co() - 45150 + loop(n)
    end)"),
            LUA_OK);
  struct Case {
    const char *what;
    bool adopted_thread;  // a thread of its own made by the owner, else the owner's main state
    const char *function;
    int n;
  } cases[] = {
      {"main, loop", false, "loop", 3000},
      {"thread 1, loop", true, "loop", 4000},
      {"thread 2, coroutine then loop", true, "after_coroutine", 5000},
      {"thread 3, loop", true, "loop", 3000},
  };
  const int kCases = sizeof(cases) / sizeof(cases[0]);
  CLuaVm vms[kCases];
  int status[kCases], pauses[kCases];
  for (int i = 0; i < kCases; i++) {
    lua_State *state = owner;
    if (cases[i].adopted_thread) {
      state = lua_newthread(owner);
      luaL_ref(owner, LUA_REGISTRYINDEX);  // the owner keeps it alive
    }
    ASSERT_EQ(vms[i].Init(state), 1);
    ASSERT_EQ(vms[i].LoadMem("", 0, "=empty"), 1);
    ASSERT_EQ(vms[i].PrepareStepRun(), 1);
    ASSERT_TRUE(vms[i].GetGlobalFunction(cases[i].function));
    vms[i].PushInteger(cases[i].n);
    pauses[i] = 0;
    status[i] = vms[i].StepRun(1);
  }
  // Round robin, bounded: each step either pauses (counted) or ends its case.
  for (bool running = true; running;) {
    running = false;
    for (int i = 0; i < kCases; i++) {
      if (status[i] != 1 || pauses[i] > 100000) continue;
      pauses[i]++;
      status[i] = vms[i].StepRun(0);
      running = true;
    }
  }
  for (int i = 0; i < kCases; i++) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.what);
    ASSERT_EQ(status[i], 0);
    // Two instructions per loop iteration: about 2n / 256 slices, never one per instruction.
    EXPECT_GE(pauses[i], c.n / 256);
    EXPECT_LE(pauses[i], 4 * c.n / 256 + 8);
    ASSERT_EQ(vms[i].GetTop(), 1);
    EXPECT_EQ(vms[i].ToNumber(-1), static_cast<double>(c.n) * (c.n + 1) / 2);
    vms[i].Destroy();
  }
  lua_close(owner);
}

// A slice that ends inside a script coroutine only shortens the slice of the stepped thread
// waiting for it: an idle thread in step mode still runs a short protected call to its end.
TEST_F(LuaVmTest, IdleSteppedThreadKeepsItsFullSlice) {
  Define(R"(
    function short() local s = 0 for i = 1, 10 do s = s + i end return s end
    function with_coroutine()
      return coroutine.wrap(function() local x = 0 for k = 1, 2000 do x = x + k end return x end)()
    end)");
  ASSERT_EQ(vm.LoadMem("", 0, "=empty"), 1);
  ASSERT_EQ(vm.PrepareStepRun(), 1);
  CLuaVm other;
  ASSERT_EQ(other.Init(lua_newthread(L())), 1);  // kept alive on vm's stack
  ASSERT_EQ(other.LoadMem("", 0, "=empty"), 1);
  ASSERT_EQ(other.PrepareStepRun(), 1);
  ASSERT_TRUE(other.GetGlobalFunction("with_coroutine"));
  int pauses = 0;
  ASSERT_EQ(StepToEnd(other, 0, &pauses), 0);
  EXPECT_GT(pauses, 0);
  EXPECT_EQ(other.ToNumber(-1), 2000.0 * 2001 / 2);
  lua_getglobal(L(), "short");
  ASSERT_EQ(lua_pcall(L(), 0, 1, 0), LUA_OK) << lua_tostring(L(), -1);
  EXPECT_EQ(lua_tointeger(L(), -1), 55);
}

// The script's own coroutines must compute the same whether the caller steps or runs it.
TEST_F(LuaVmTest, ScriptCoroutinesSeeOnlyTheirOwnYields) {
  Define(R"(
    local function busy() local x = 0 for k = 1, 150 do x = x + k end return x end
    function gen_sum(n)
      local gen = coroutine.wrap(function() for v = 1, n do busy() coroutine.yield(v) end end)
      local s = 0
      for v in gen do s = s + v end
      return s
    end
    function resumes(n)
      local co = coroutine.create(function()
        for v = 1, n do busy() busy() coroutine.yield(v) end
        return 'end'
      end)
      local seen = {}
      repeat
        local ok, v = coroutine.resume(co)
        seen[#seen + 1] = tostring(ok) .. ':' .. tostring(v)
      until coroutine.status(co) == 'dead'
      return table.concat(seen, ',')
    end)");
  const int n = 20;
  std::string resumes_expected;
  for (int v = 1; v <= n; v++) resumes_expected += "true:" + std::to_string(v) + ",";
  resumes_expected += "true:end";
  for (bool stepped : {false, true}) {
    SCOPED_TRACE(stepped ? "stepped" : "run");
    if (stepped) {
      ASSERT_EQ(vm.LoadMem("", 0, "=empty"), 1);
      ASSERT_EQ(vm.PrepareStepRun(), 1);
    }
    for (const char *function : {"gen_sum", "resumes"}) {
      SCOPED_TRACE(function);
      ASSERT_TRUE(vm.GetGlobalFunction(function));
      vm.PushInteger(n);
      int pauses = 0;
      if (stepped) {
        ASSERT_EQ(StepToEnd(vm, 1, &pauses), 0);
        // The main thread does little itself: the slices come from the coroutine's work.
        EXPECT_GE(pauses, n / 2);
      } else {
        ASSERT_EQ(vm.Run(1, 1), 1);
      }
      ASSERT_EQ(vm.GetTop(), 1);
      if (std::string(function) == "gen_sum")
        EXPECT_EQ(vm.ToNumber(-1), n * (n + 1) / 2);
      else
        EXPECT_EQ(std::string(lua_tostring(L(), -1)), resumes_expected);
      vm.ClearStack();
    }
  }
}

// A coroutine made in step mode and resumed later under Run must not make Run's thread yield.
TEST_F(LuaVmTest, CoroutineFromStepModeLeavesRunAlone) {
  Define(R"(
    function make() worker = coroutine.create(function()
      local x = 0 for i = 1, 2000 do x = x + i end return x end) end
    function use()
      local ok, x = coroutine.resume(worker)
      local y = 0 for i = 1, 2000 do y = y + i end
      return ok and x + y or -1
    end)");
  ASSERT_EQ(vm.LoadMem("", 0, "=empty"), 1);
  ASSERT_EQ(vm.PrepareStepRun(), 1);
  ASSERT_TRUE(vm.GetGlobalFunction("make"));
  int pauses = 0;
  ASSERT_EQ(StepToEnd(vm, 0, &pauses), 0);
  ASSERT_TRUE(vm.GetGlobalFunction("use"));
  ASSERT_EQ(vm.Run(0, 1), 1);
  EXPECT_EQ(vm.ToNumber(-1), 2.0 * 2000 * 2001 / 2);
}

// A host function that joins its arguments in C, so a __concat it meets is a function C code
// is calling.
int HostConcat(lua_State *L) {
  lua_concat(L, lua_gettop(L));
  return 1;
}

// Lua functions that C code calls for the script, where the calling thread cannot yield.
// Each body returns a text built by its callbacks.
struct CallFromC {
  const char *what;
  const char *body;
};
const CallFromC kCallsFromC[] = {
    {"sort_comparator", R"(
      local t = {} for i = 1, 30 do t[i] = i * 7 % 31 end
      table.sort(t, function(a, b) return a > b end)
      return table.concat(t, ','))"},
    {"gsub_replacement", R"(
      return (string.gsub(string.rep('ab', 40), 'b', function(b)
        local n = 0 for _ = 1, 3 do n = n + 1 end return n .. b
      end)))"},
    {"load_reader", R"(
      local parts, n = {'local s = 0 ', 'for i = 1, 50 do s = s + i end ', 'return s'}, 0
      local f = load(function() n = n + 1 for _ = 1, 20 do end return parts[n] end)
      return tostring(f()))"},
    {"xpcall_handler", R"(
      local ok, msg = xpcall(function() error('deep', 0) end, function(m)
        local s = 0 for i = 1, 100 do s = s + i end return m .. s
      end)
      return tostring(ok) .. msg)"},
    {"require_loader", R"(
      package.loaded.stepmod = nil
      package.preload.stepmod = function(name)
        local s = 0 for i = 1, 100 do s = s + i end return name .. s
      end
      return require('stepmod'))"},
    {"index_from_concat", R"(
      local p = setmetatable({}, {
        __index = function(_, i) local s = 0 for j = 1, i do s = s + j end return s end,
        __len = function() return 20 end})
      return table.concat(p, ','))"},
    {"index_newindex_from_insert", R"(
      local store = {}
      local p = setmetatable({}, {
        __index = function(_, i) for _ = 1, 5 do end return store[i] end,
        __newindex = function(_, i, v) for _ = 1, 5 do end store[i] = v end,
        __len = function() return #store end})
      for i = 1, 12 do table.insert(p, 1, i) end
      return table.concat(store, ','))"},
    {"lt_from_sort", R"(
      local mt = {__lt = function(a, b) return a.v < b.v end}
      local t = {} for i = 1, 30 do t[i] = setmetatable({v = i * 7 % 31}, mt) end
      table.sort(t)
      local out = {} for i, x in ipairs(t) do out[i] = x.v end
      return table.concat(out, ','))"},
    {"tostring_metamethod", R"(
      local mt = {__tostring = function(o) local s = 0 for i = 1, o.n do s = s + i end return 'o' .. s end}
      local out = {} for i = 1, 10 do out[i] = tostring(setmetatable({n = i * 5}, mt)) end
      return table.concat(out, ','))"},
    {"concat_from_host", R"(
      local mt = {__concat = function(a, b)
        local s = 0 for i = 1, 20 do s = s + i end return a.v .. b .. s
      end}
      local out = {} for i = 1, 10 do out[i] = host_concat(setmetatable({v = i}, mt), '/') end
      return table.concat(out, ','))"},
};

void PrintTo(const CallFromC &c, std::ostream *os) { *os << c.what; }

class LuaVmCallFromC : public ::testing::TestWithParam<CallFromC> {};

// The slice boundary is moved through the callbacks by a warm-up loop of k iterations (one
// instruction each, so every instruction of the body is a boundary for some k). A boundary
// inside a callback is put off to the first instruction that can yield: the script gives the
// result Run gives, and the slicing goes on after the callbacks.
TEST_P(LuaVmCallFromC, SliceEndsLateNeverInError) {
  const int kTail = 10 * LUAVM_HOOK_COUNT;  // instructions of the closing loop
  for (bool adopted_thread : {false, true}) {
    SCOPED_TRACE(adopted_thread ? "adopted thread" : "main state");
    for (int k = 0; k <= 300 && !HasFailure(); k++) {
      SCOPED_TRACE(k);
      const std::string script = "for _ = 1, " + std::to_string(k) + " do end\n" +
                                 "local r = (function()\n" + GetParam().body + "\nend)()\n" +
                                 "for _ = 1, " + std::to_string(kTail) + " do end\n" + "return r";
      std::unique_ptr<lua_State, void (*)(lua_State *)> owner(luaL_newstate(), lua_close);
      luaL_openlibs(owner.get());
      lua_register(owner.get(), "host_concat", HostConcat);
      lua_State *state = owner.get();
      if (adopted_thread) {
        state = lua_newthread(owner.get());
        luaL_ref(owner.get(), LUA_REGISTRYINDEX);
      }
      CLuaVm vm;
      ASSERT_EQ(vm.Init(state), 1);
      LogCapture log;
      ASSERT_EQ(vm.LoadMem(script.data(), static_cast<int>(script.size()), "=script"), 1);
      ASSERT_EQ(vm.Run(0, 1), 1) << log.str();
      const std::string expected = lua_tostring(state, -1);
      vm.ClearStack();
      ASSERT_EQ(vm.LoadMem("", 0, "=empty"), 1);
      ASSERT_EQ(vm.PrepareStepRun(), 1);  // the count starts afresh here, whatever ran before
      ASSERT_EQ(vm.LoadMem(script.data(), static_cast<int>(script.size()), "=script"), 1);
      int pauses = 0;
      ASSERT_EQ(StepToEnd(vm, 0, &pauses), 0) << log.str();
      EXPECT_EQ(log.str(), "");
      ASSERT_EQ(vm.GetTop(), 1);
      EXPECT_EQ(lua_tostring(state, -1), expected);
      // Slices of 256 again once the callbacks are over, never one per instruction.
      EXPECT_GE(pauses, kTail / LUAVM_HOOK_COUNT - 1);
      EXPECT_LE(pauses, 2 * (k + kTail) / LUAVM_HOOK_COUNT + 8);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Callbacks, LuaVmCallFromC, ::testing::ValuesIn(kCallsFromC),
                         [](const ::testing::TestParamInfo<CallFromC> &info) { return info.param.what; });

// A pause put off inside a callback comes at most 256 instructions after the C function
// returns, never inside it: the sort has made its last comparison, and the loop after it has
// run at most that far.
TEST_F(LuaVmTest, PutOffPauseComesSoonAfterTheCall) {
  // Each iteration of the loop after the sort is two instructions (set `after`, loop).
  Define(R"(
    function sort_then_loop()
      local t = {} for i = 1, 100 do t[i] = i * 37 % 101 end
      comparisons, after = 0, 0
      table.sort(t, function(a, b) comparisons = comparisons + 1 return a < b end)
      for i = 1, 1000 do after = i end
    end)");
  ASSERT_EQ(vm.LoadMem("", 0, "=empty"), 1);
  ASSERT_EQ(vm.PrepareStepRun(), 1);
  ASSERT_TRUE(vm.GetGlobalFunction("sort_then_loop"));
  std::vector<std::pair<lua_Integer, lua_Integer>> paused_at;  // comparisons, after
  int status = vm.StepRun(0);
  for (int pauses = 0; status == 1 && pauses < 100000; pauses++) {
    lua_getglobal(L(), "comparisons");
    lua_getglobal(L(), "after");
    paused_at.emplace_back(lua_tointeger(L(), -2), lua_tointeger(L(), -1));
    vm.Pop(2);
    status = vm.StepRun(0);
  }
  ASSERT_EQ(status, 0);
  lua_getglobal(L(), "comparisons");
  const lua_Integer all = lua_tointeger(L(), -1);
  ASSERT_GT(all * 5, 2 * LUAVM_HOOK_COUNT);  // the comparisons span several slices
  lua_Integer first_after = -1;  // `after` at the first pause once the sort is over
  for (const auto &p : paused_at) {
    EXPECT_TRUE(p.first == 0 || p.first == all) << p.first;  // never inside the sort
    if (p.first == all && first_after < 0) first_after = p.second;
  }
  EXPECT_GE(first_after, 0);
  EXPECT_LE(2 * first_after, LUAVM_HOOK_COUNT);
}

// Lua code thousands of calls deep below a C function gives under StepRun what it gives under
// Run. Every level checks that the count hook still comes every 256 instructions there, so a
// hook that went to every instruction (and paid for the depth each time) fails at once.
TEST(LuaVmStep, DeepCodeBelowCGivesTheResultsOfRun) {
  const std::string prelude =
      "local D, COUNT = 5000, " + std::to_string(LUAVM_HOOK_COUNT) + R"(
      local function guard()
        local count = select(3, debug.gethook())
        if count ~= COUNT then error('hook count ' .. tostring(count), 0) end
      end
      local function down(n) guard() if n == 0 then return 0 end return 1 + down(n - 1) end
      )";
  struct Case {
    const char *what;
    const char *body;
    const char *result;
  } cases[] = {
      {"gsub replacement", "return (string.gsub('abc', '%w', function(c) return c .. down(D) end))",
       "a5000b5000c5000"},
      {"sort comparator", R"(
        local t, depth = {5, 3, 8, 1, 9, 2}, 0
        table.sort(t, function(a, b) depth = down(D) return a < b end)
        return table.concat(t, ',') .. ':' .. depth)",
       "1,2,3,5,8,9:5000"},
      {"xpcall handler", "return select(2, xpcall(error, function() return 'handled ' .. down(D) end))",
       "handled 5000"},
      {"metamethod from a library function", R"(
        local p = setmetatable({}, {__index = function(_, i) return down(D) + i end,
                                    __len = function() return 3 end})
        return table.concat(p, ','))",
       "5001,5002,5003"},
      {"handler overflowing the stack", R"(
        local depth = 0
        local function count() depth = depth + 1 return 1 + count() end
        local function loop() guard() return 1 + loop() end
        local ok, msg = xpcall(count, function(m)
          local ok2, m2 = pcall(loop)
          return (string.match(m, 'stack overflow') or m) .. '|' .. tostring(ok2) .. '|' .. m2
        end)
        return tostring(ok) .. '|' .. msg .. '|' .. tostring(depth > 100000))",
       "false|stack overflow|false|error in error handling|true"},
      {"load reader", R"(
        local parts, n, depth = {'return ', '40 ', '+ 2'}, 0, 0
        local f = load(function() n = n + 1 depth = down(D) return parts[n] end)
        return f() .. ':' .. depth)",
       "42:5000"},
  };
  for (const Case &c : cases) {
    for (bool stepped : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (stepped ? ", stepped" : ", run"));
      const std::string script = prelude + c.body;
      CLuaVm vm;
      ASSERT_EQ(vm.Init(), 1);
      LogCapture log;
      if (stepped) {
        ASSERT_EQ(vm.LoadMem("", 0, "=empty"), 1);
        ASSERT_EQ(vm.PrepareStepRun(), 1);
      }
      ASSERT_EQ(vm.LoadMem(script.data(), static_cast<int>(script.size()), "=deep"), 1);
      int pauses = 0;
      ASSERT_EQ(stepped ? StepToEnd(vm, 0, &pauses) : vm.Run(0, 1) - 1, 0) << log.str();
      EXPECT_EQ(log.str(), "");
      ASSERT_EQ(vm.GetTop(), 1);
      EXPECT_STREQ(lua_tostring(vm.GetLuaState(), -1), c.result);
    }
  }
}

// A protected call made directly on a thread in step mode still fails where the count runs
// out in code that could pause, but a call that starts in a C function is all inside one.
TEST_F(LuaVmTest, DirectCallInStepModeFailsOnlyWhereAPauseCouldCome) {
  Define("function long() local s = 0 for i = 1, 5000 do s = s + i end return s end");
  ASSERT_EQ(vm.LoadMem("", 0, "=empty"), 1);
  ASSERT_EQ(vm.PrepareStepRun(), 1);
  struct Case {
    const char *what;
    std::vector<const char *> globals;  // the function, then its arguments
    int status;
  } cases[] = {{"long", {"long"}, LUA_ERRRUN}, {"pcall(long)", {"pcall", "long"}, LUA_OK}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const char *name : c.globals) lua_getglobal(L(), name);
    EXPECT_EQ(lua_pcall(L(), static_cast<int>(c.globals.size()) - 1, LUA_MULTRET, 0), c.status);
    if (c.status == LUA_OK) {
      ASSERT_EQ(vm.GetTop(), 2);
      EXPECT_TRUE(lua_toboolean(L(), 1));
      EXPECT_EQ(vm.ToNumber(2), 5000.0 * 5001 / 2);
    }
    vm.ClearStack();
  }
}

// debug.sethook in a script replaces the hook of the thread it runs on, so that thread is no
// longer sliced until the next PrepareStepRun; set inside a coroutine it changes only that one.
TEST_F(LuaVmTest, ScriptHookEndsTheSlicingOfItsThread) {
  Define(R"(
    function loop(n) local s = 0 for i = 1, n do s = s + i end return s end
    function own_hook(n) debug.sethook(function() end, '', 100) return loop(n) end
    function no_hook(n) debug.sethook() return loop(n) end
    function coroutine_hook(n) coroutine.wrap(function() debug.sethook() end)() return loop(n) end)");
  const int n = 5000;
  struct Case {
    const char *function;
    bool sliced;
  } cases[] = {{"own_hook", false}, {"no_hook", false}, {"coroutine_hook", true}, {"loop", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function);
    ASSERT_EQ(vm.LoadMem("", 0, "=empty"), 1);
    ASSERT_EQ(vm.PrepareStepRun(), 1);
    // The function, then a plain loop stepped after it on the same thread.
    for (const char *function : {c.function, "loop"}) {
      SCOPED_TRACE(function);
      ASSERT_TRUE(vm.GetGlobalFunction(function));
      vm.PushInteger(n);
      int pauses = 0;
      ASSERT_EQ(StepToEnd(vm, 1, &pauses), 0);
      EXPECT_EQ(pauses > 0, c.sliced);
      ASSERT_EQ(vm.GetTop(), 1);
      EXPECT_EQ(vm.ToNumber(-1), static_cast<double>(n) * (n + 1) / 2);
      vm.ClearStack();
    }
  }
}

// A full collection runs the finaliser of a table nothing reaches, even with the collector
// stopped, where nothing else would collect it.
TEST_F(LuaVmTest, FullGCRunsFinalisersWhileTheCollectorIsStopped) {
  lua_register(L(), "mark", MarkFinalized);
  g_finalized = 0;
  Define("collectgarbage('stop') do local t = setmetatable({}, {__gc = mark}) end "
         "for i = 1, 10000 do local garbage = {i} end");
  EXPECT_EQ(g_finalized, 0);
  EXPECT_EQ(vm.FullGC(), 1);
  EXPECT_EQ(g_finalized, 1);
  EXPECT_EQ(vm.GetTop(), 0);
}

TEST_F(LuaVmTest, GetGlobalPushesTheValueAndItsType) {
  Define("f = print; num = 3; text = 'x'");
  struct Case {
    const char *name;
    int type;
  } cases[] = {{"undefined_name", LUA_TNIL}, {"f", LUA_TFUNCTION}, {"num", LUA_TNUMBER}, {"text", LUA_TSTRING}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vm.GetGlobal(c.name), c.type);
    EXPECT_EQ(vm.GetGlobalFunction(c.name), c.type == LUA_TFUNCTION);
    ASSERT_EQ(vm.GetTop(), 2);
    EXPECT_EQ(lua_type(L(), 1), c.type);
    EXPECT_EQ(lua_type(L(), 2), c.type);
    vm.ClearStack();
  }
}

TEST_F(LuaVmTest, PushedValuesConvertToNumbers) {
  struct Case {
    const char *what;
    std::function<int()> push;
    int type;
    double number;
  } cases[] = {
      {"integer -1", [&] { return vm.PushInteger(-1); }, LUA_TNUMBER, -1.0},
      {"integer min", [&] { return vm.PushInteger(INT_MIN); }, LUA_TNUMBER, static_cast<double>(INT_MIN)},
      {"float", [&] { return vm.PushNumber(2.5); }, LUA_TNUMBER, 2.5},
      {"numeric string", [&] { return vm.PushString("12.5"); }, LUA_TSTRING, 12.5},
      {"other string", [&] { return vm.PushString("abc"); }, LUA_TSTRING, 0.0},
      {"boolean", [&] { return vm.PushBoolean(true); }, LUA_TBOOLEAN, 0.0},
      {"table", [&] { return vm.NewTable(); }, LUA_TTABLE, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.push(), 1);
    ASSERT_EQ(vm.GetTop(), 1);
    EXPECT_EQ(lua_type(L(), 1), c.type);
    EXPECT_EQ(vm.ToNumber(1), c.number);
    EXPECT_EQ(vm.GetTop(), 1);
    vm.ClearStack();
  }
  // An int argument reaches Lua as the same signed integer, not its unsigned 32-bit image.
  vm.PushInteger(-1);
  EXPECT_TRUE(lua_isinteger(L(), -1));
  EXPECT_EQ(lua_tointeger(L(), -1), -1);
  vm.PushBoolean(false);
  EXPECT_FALSE(lua_toboolean(L(), -1));
}

TEST_F(LuaVmTest, TablesGlobalsAndStackDepth) {
  ASSERT_EQ(vm.NewTable(), 1);
  vm.PushString("key");
  vm.PushInteger(5);
  ASSERT_EQ(vm.SetTable(-3), 1);
  ASSERT_EQ(vm.GetTop(), 1);
  ASSERT_EQ(vm.SetGlobal("cfg"), 1);
  EXPECT_EQ(vm.GetTop(), 0);
  Define("probe = cfg.key * 2");
  vm.GetGlobal("probe");
  EXPECT_EQ(vm.ToNumber(-1), 10.0);

  vm.PushInteger(1);
  vm.PushInteger(2);
  ASSERT_EQ(vm.GetTop(), 3);
  ASSERT_EQ(vm.Pop(2), 1);
  ASSERT_EQ(vm.GetTop(), 1);
  EXPECT_EQ(vm.ToNumber(-1), 10.0);
  ASSERT_EQ(vm.ClearStack(), 1);
  EXPECT_EQ(vm.GetTop(), 0);
}

TEST_F(LuaVmTest, DumpStackLogsOneFormPerValue) {
  {
    LogCapture log;
    EXPECT_EQ(CLuaVm::DumpStack(L()), 1);
    EXPECT_EQ(log.str(), "");
  }
  vm.PushInteger(1000000);
  vm.PushNumber(2.5);
  vm.PushInteger(-1);
  vm.PushString("abc");
  vm.PushBoolean(true);
  vm.PushBoolean(false);
  vm.NewTable();
  vm.GetGlobal("print");
  vm.GetGlobal("undefined_name");
  const std::vector<std::string> expected = {"number: 1e+06", "number: 2.5", "number: -1",
                                             "string: 'abc'", "bool: true",   "bool: false",
                                             "table:",        "function:",    "nil:"};
  LogCapture log;
  EXPECT_EQ(CLuaVm::DumpStack(L()), 1);
  EXPECT_EQ(Pieces(log.str()), expected);
  EXPECT_NE(log.str().find("luavm.cpp("), std::string::npos);
  EXPECT_EQ(vm.GetTop(), static_cast<int>(expected.size()));
  EXPECT_EQ(lua_type(L(), 1), LUA_TNUMBER);  // nothing was converted in place
  EXPECT_TRUE(lua_isinteger(L(), 1));
}

}  // namespace
