// What CLuaVm adds to a protected call and to a stepped run, beside the same work done
// directly on the Lua API with the same count hooks.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "common/luavm.h"

namespace {

const char kLoopChunk[] =
    "function loop() local s = 0 for i = 1, 10000000 do s = s + i end return s end";

void NoOpHook(lua_State *, lua_Debug *) {}

void YieldHook(lua_State *L, lua_Debug *) { lua_yield(L, 0); }

lua_State *NewStateWithLoop() {
  lua_State *L = luaL_newstate();
  luaL_openlibs(L);
  luaL_dostring(L, kLoopChunk);
  return L;
}

void BM_Run(benchmark::State &state) {
  CLuaVm vm;
  vm.Init();
  luaL_dostring(vm.GetLuaState(), kLoopChunk);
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

void BM_StepRun(benchmark::State &state) {
  CLuaVm vm;
  vm.Init();
  vm.LoadMem(kLoopChunk, static_cast<int>(sizeof(kLoopChunk) - 1), "=loop");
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
BENCHMARK(BM_Run)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcallWithCountHook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcallNoHook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResumeWithYieldHook)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
