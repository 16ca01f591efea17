// What CLuaVm adds to a protected call and to a stepped run, beside the same work done
// directly on the Lua API with the same count hooks, and what stepping costs beside Run on
// scripts whose Lua code runs deep below C functions.
#include <string.h>

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "common/luavm.h"

namespace {

const char kLoopChunk[] =
    "function loop() local s = 0 for i = 1, 10000000 do s = s + i end return s end";

// Each defines loop(), whose Lua code runs mostly inside a Lua function that C code calls.
const char kSortChunk[] = R"(
  function loop()
    local t, x = {}, 1
    for i = 1, 100000 do x = x * 16807 % 2147483647 t[i] = x end
    table.sort(t, function(a, b) return a < b end)
    return t[1]
  end)";
const char kGsubChunk[] = R"(
  local function down(n) if n == 0 then return 0 end return 1 + down(n - 1) end
  function loop()
    local s = 0
    string.gsub(string.rep('x', 20), 'x', function() s = s + down(300) end)
    return s
  end)";
const char kXpcallChunk[] = R"(
  local function down(n) if n == 0 then return 0 end return 1 + down(n - 1) end
  function loop()
    local s = 0
    for _ = 1, 20 do xpcall(error, function(m) s = s + down(300) return m end) end
    return s
  end)";

void NoOpHook(lua_State *, lua_Debug *) {}

void YieldHook(lua_State *L, lua_Debug *) { lua_yield(L, 0); }

lua_State *NewStateWithLoop() {
  lua_State *L = luaL_newstate();
  luaL_openlibs(L);
  luaL_dostring(L, kLoopChunk);
  return L;
}

// Run under a limit of limit_ms, none for 0.
void BM_Run(benchmark::State &state, const char *chunk, uint32_t limit_ms) {
  CLuaVm vm;
  vm.Init();
  vm.SetRunTimeout(limit_ms);
  luaL_dostring(vm.GetLuaState(), chunk);
  for (auto _ : state) {
    vm.GetGlobal("loop");
    if (!vm.Run(0, 1)) state.SkipWithError("Run failed");
    vm.Pop(1);
  }
}

// Calls loop() on L once an iteration, then closes L.
void PcallLoop(benchmark::State &state, lua_State *L) {
  for (auto _ : state) {
    lua_getglobal(L, "loop");
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) state.SkipWithError("pcall failed");
    lua_pop(L, 1);
  }
  lua_close(L);
}

// The peer of BM_Run: the same call with the same do-nothing hook, straight on the API.
void BM_PcallWithCountHook(benchmark::State &state) {
  lua_State *L = NewStateWithLoop();
  lua_sethook(L, NoOpHook, LUA_MASKCOUNT, LUAVM_HOOK_COUNT);
  PcallLoop(state, L);
}

void BM_PcallNoHook(benchmark::State &state) { PcallLoop(state, NewStateWithLoop()); }

int64_t g_unyieldable = 0;

void CountUnyieldable(lua_State *L, lua_Debug *) { g_unyieldable += lua_isyieldable(L) ? 0 : 1; }

// Instructions loop() runs on a coroutine where that cannot yield, inside Lua functions that
// C code calls: a slice that reaches them cannot end before they are over, so they bound
// the longest slice from below (a slice ends at most 255 instructions either side of them).
double UnyieldableInstructions(const char *chunk) {
  lua_State *L = luaL_newstate();
  luaL_openlibs(L);
  luaL_dostring(L, chunk);
  lua_State *co = lua_newthread(L);
  lua_sethook(co, CountUnyieldable, LUA_MASKCOUNT, 1);
  lua_getglobal(co, "loop");
  g_unyieldable = 0;
  lua_resume(co, L, 0);
  lua_close(L);
  return static_cast<double>(g_unyieldable);
}

void BM_StepRun(benchmark::State &state, const char *chunk) {
  state.counters["unyieldable"] = UnyieldableInstructions(chunk);
  CLuaVm vm;
  vm.Init();
  vm.LoadMem(chunk, static_cast<int>(strlen(chunk)), "=loop");
  vm.PrepareStepRun();
  int64_t slices = 0;
  for (auto _ : state) {
    vm.GetGlobal("loop");
    int status;
    while ((status = vm.StepRun(0)) == 1) slices++;
    if (status != 0) state.SkipWithError("StepRun failed");
    vm.Pop(1);
  }
  state.counters["slices"] = benchmark::Counter(static_cast<double>(slices), benchmark::Counter::kAvgIterations);
}

// The peer of BM_StepRun: a coroutine of its own whose count hook yields, resumed from C.
void BM_ResumeWithYieldHook(benchmark::State &state) {
  lua_State *L = NewStateWithLoop();
  int64_t slices = 0;
  for (auto _ : state) {
    lua_State *co = lua_newthread(L);
    lua_sethook(co, YieldHook, LUA_MASKCOUNT, LUAVM_HOOK_COUNT);
    lua_getglobal(co, "loop");
    int status;
    while ((status = lua_resume(co, L, 0)) == LUA_YIELD) slices++;
    if (status != LUA_OK) state.SkipWithError("resume failed");
    lua_pop(L, 1);
  }
  state.counters["slices"] = benchmark::Counter(static_cast<double>(slices), benchmark::Counter::kAvgIterations);
  lua_close(L);
}

// Each pair runs side by side, so the two see the same machine load.
BENCHMARK_CAPTURE(BM_Run, loop, kLoopChunk, 0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcallWithCountHook)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Run, loop_limited, kLoopChunk, 3600000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcallNoHook)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StepRun, loop, kLoopChunk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResumeWithYieldHook)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Run, sort, kSortChunk, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StepRun, sort, kSortChunk)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Run, gsub, kGsubChunk, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StepRun, gsub, kGsubChunk)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Run, xpcall, kXpcallChunk, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StepRun, xpcall, kXpcallChunk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
