// CLuaVm: loading, protected and stepped runs, error reports and the thin stack operations.
#include "common/luavm.h"

#include <lua.hpp>

#include "common/mem.h"
#include "platform/crt_linux.h"
#include "platform/syslog.h"
#include "platform/syslog_internal.h"

// Installed by Run without a limit: a protected call pays for one call of it every 256
// instructions.
static void hook_run(lua_State *, lua_Debug *) {}

// Message of the error that ends a Run past its limit (the limit in ms follows).
static const char kRunTimedOut[] = "run timed out after %I ms";

// The limit of the Run in progress on a Lua universe: its start on crt_get_sys_timer, its
// length and the thread Run calls on. The hook finds it in the registry, so coroutines the
// call makes (which inherit the hook) are limited too.
struct RunLimit {
  uint32_t start;
  uint32_t ms;
  lua_State *thread;
};
static const char run_limit_key = 0;

static void hook_timeout(lua_State *L, lua_Debug *);

// Makes L call hook_timeout at every instruction, if that is still L's hook.
static void hook_every_instruction(lua_State *L) {
  if (lua_gethook(L) == hook_timeout && lua_gethookcount(L) != 1)
    lua_sethook(L, hook_timeout, LUA_MASKCOUNT, 1);
}

// Installed by Run under a limit. Past the deadline it raises an error, and from then on at
// every instruction of this thread and of Run's (count 1): a script that catches the error,
// in a coroutine too, meets it again at its first instruction after the catch, until it
// reaches the Run. The counter is taken modulo 2^32, so its wrap-around shortens nothing.
static void hook_timeout(lua_State *L, lua_Debug *) {
  lua_rawgetp(L, LUA_REGISTRYINDEX, &run_limit_key);
  const RunLimit *limit = static_cast<const RunLimit *>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (!limit || crt_get_sys_timer() - limit->start <= limit->ms) return;
  hook_every_instruction(L);
  hook_every_instruction(limit->thread);
  luaL_where(L, 0);
  lua_pushfstring(L, kRunTimedOut, static_cast<lua_Integer>(limit->ms));
  lua_concat(L, 2);
  lua_error(L);
}

// lua_pcall under hook_timeout with a limit of ms from now. The limit of a Run this one is
// nested in is back in place afterwards, and the count is 256 again.
static int pcall_limited(lua_State *L, int nargs, int nresults, uint32_t ms) {
  RunLimit limit = {crt_get_sys_timer(), ms, L};
  lua_rawgetp(L, LUA_REGISTRYINDEX, &run_limit_key);
  void *outer = lua_touserdata(L, -1);
  lua_pop(L, 1);
  lua_pushlightuserdata(L, &limit);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &run_limit_key);
  lua_sethook(L, hook_timeout, LUA_MASKCOUNT, LUAVM_HOOK_COUNT);
  int status = lua_pcall(L, nargs, nresults, 0);
  lua_pushlightuserdata(L, outer);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &run_limit_key);
  if (lua_gethook(L) == hook_timeout)
    lua_sethook(L, hook_timeout, LUA_MASKCOUNT, LUAVM_HOOK_COUNT);
  return status;
}

// Registry key of the set of threads PrepareStepRun put in step mode: a table with weak
// keys (thread -> true), so a listed thread is still collected once nobody else holds it.
static const char step_threads_key = 0;

// The thread a StepRun on this system thread is resuming, null outside StepRun.
static thread_local lua_State *resumed_thread = nullptr;

// True when a C function is among L's running functions, which makes the code above it a
// function that C code is calling.
static bool called_from_c(lua_State *L) {
  lua_Debug frame;
  for (int level = 0; lua_getstack(L, level, &frame); level++) {
    lua_getinfo(L, "f", &frame);
    bool c_function = lua_iscfunction(L, -1) != 0;
    lua_pop(L, 1);
    if (c_function) return true;
  }
  return false;
}

// Installed by PrepareStepRun. Lua copies a thread's hook into every coroutine created from
// it, so this also fires inside the script's own coroutines; yielding there would hand the
// script's coroutine.resume an empty result. Only a thread in the step set (one a StepRun
// resumes) yields; a coroutine instead makes the stepped threads that are waiting for it
// (running, with a call in progress) pause at their next instruction, so the slice still
// ends once control is back in one of them. Idle or paused stepped threads keep their count.
// A thread StepRun is resuming cannot yield only inside a Lua function that C code is calling
// (a sort comparator, a metamethod reached from a library function, ...): it keeps its count
// of 256 and tries again at the next hook, so the pause comes at most 256 instructions after
// it can yield again and the slice ends late. A stepped thread that cannot yield outside
// StepRun is in a protected call made directly on it: there the yield is Lua's error, unless
// a C function below makes the code a function that C code is calling (only this case looks
// down the stack).
static void hook_yield(lua_State *L, lua_Debug *) {
  // A main thread with this hook got it from PrepareStepRun (Lua copies hooks only into new
  // coroutines), so only other threads are looked up in the step set.
  bool stepped = lua_pushthread(L) == 1;
  lua_pop(L, 1);
  if (!stepped) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &step_threads_key) == LUA_TTABLE) {
      lua_pushthread(L);
      stepped = lua_rawget(L, -2) != LUA_TNIL;
      lua_pop(L, 1);
      for (lua_pushnil(L); !stepped && lua_next(L, -2); lua_pop(L, 1)) {
        lua_State *thread = lua_tothread(L, -2);
        lua_Debug frame;
        // Only while that thread is still in step mode: after Run it must not start yielding.
        if (lua_gethook(thread) == hook_yield && lua_status(thread) == LUA_OK &&
            lua_getstack(thread, 0, &frame))
          lua_sethook(thread, hook_yield, LUA_MASKCOUNT, 1);
      }
    }
    lua_pop(L, 1);  // the set
  }
  if (!stepped) return;
  if (lua_gethookcount(L) != LUAVM_HOOK_COUNT)
    lua_sethook(L, hook_yield, LUA_MASKCOUNT, LUAVM_HOOK_COUNT);
  if (!lua_isyieldable(L) && (L == resumed_thread || called_from_c(L))) return;
  lua_yield(L, 0);
}

// Adds L to the step set, making the set on first use.
static void add_step_thread(lua_State *L) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &step_threads_key) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    lua_createtable(L, 0, 1);
    lua_pushstring(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &step_threads_key);
  }
  lua_pushthread(L);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

CLuaVm::CLuaVm() { InitBasic(); }

CLuaVm::~CLuaVm() { Destroy(); }

int CLuaVm::InitBasic() {
  mL = nullptr;
  mIsBorrowed = false;
  mRunTimeout = 0;
  return 1;
}

int CLuaVm::Init() {
  InitBasic();
  mL = luaL_newstate();
  ASSERT_RET(this->mL, 0);
  luaL_openlibs(mL);
  return 1;
}

int CLuaVm::Init(lua_State *L) {
  mL = L;
  mIsBorrowed = true;
  return 1;
}

int CLuaVm::Destroy() {
  if (mL && !mIsBorrowed) lua_close(mL);
  return InitBasic();
}

lua_State *CLuaVm::GetLuaState() { return mL; }

int CLuaVm::Copy(CLuaVm *) { return 1; }

int CLuaVm::Comp(CLuaVm *) { return 0; }

int CLuaVm::Print() { return 1; }

// Common tail of the loaders: 1 when Lua accepted the chunk, else the error is reported.
static int load_result(CLuaVm *vm, int status) {
  if (status == LUA_OK) return 1;
  vm->ReportError();
  return 0;
}

int CLuaVm::LoadFile(const char *filename) {
  ASSERT_RET(filename && mL, 0);
  return load_result(this, luaL_loadfilex(mL, filename, nullptr));
}

int CLuaVm::LoadMem(const char *buf, int size, const char *name) {
  ASSERT_RET(mL, 0);
  // A negative size would become a huge unsigned length and read past the buffer.
  ASSERT_RET(size >= 0, 0);
  return load_result(this, luaL_loadbufferx(mL, buf, static_cast<size_t>(size), name, nullptr));
}

int CLuaVm::LoadMem(CMem *mem, const char *name) {
  ASSERT_RET(mem && name, 0);
  return LoadMem(mem->GetRawBuf(), static_cast<int>(mem->GetSize()), name);
}

int CLuaVm::Run(int nargs, int nresults) {
  int status;
  if (mRunTimeout) {
    status = pcall_limited(mL, nargs, nresults, mRunTimeout);
  } else {
    lua_sethook(mL, hook_run, LUA_MASKCOUNT, LUAVM_HOOK_COUNT);
    status = lua_pcall(mL, nargs, nresults, 0);
  }
  if (status == LUA_OK) return 1;
  ReportError();
  return 0;
}

int CLuaVm::PrepareStepRun() {
  if (lua_pcall(mL, 0, 0, 0) != LUA_OK) {
    ReportError();
    return 0;
  }
  add_step_thread(mL);
  lua_sethook(mL, hook_yield, LUA_MASKCOUNT, LUAVM_HOOK_COUNT);
  return 1;
}

int CLuaVm::StepRun(int nargs) {
  lua_State *outer = resumed_thread;  // a StepRun this one is nested in
  resumed_thread = mL;
  int status = lua_resume(mL, mL, nargs);
  resumed_thread = outer;
  if (status == LUA_OK || status == LUA_YIELD) return status;
  ReportError();
  return -1;
}

int CLuaVm::SetRunTimeout(uint32_t ms) {
  mRunTimeout = ms;
  return 1;
}

int CLuaVm::FullGC() {
  ASSERT_RET(mL, 0);
  lua_gc(mL, LUA_GCCOLLECT, 0);
  return 1;
}

int CLuaVm::ReportError() {
  ASSERT_RET(mL, 0);
  const char *msg = lua_tolstring(mL, -1, nullptr);
  ASSERT_RET(msg, 0);
  LOCATED_MSG("%s", msg);
  lua_pop(mL, 1);
  return 1;
}

int CLuaVm::DumpStack(lua_State *L) {
  ASSERT_RET(L, 0);
  int top = lua_gettop(L);
  for (int i = 1; i <= top; i++) {
    int type = lua_type(L, i);
    if (type == LUA_TNUMBER)
      LOCATED_MSG("number: %g", lua_tonumberx(L, i, nullptr));
    else if (type == LUA_TSTRING)
      LOCATED_MSG("string: '%s'", lua_tolstring(L, i, nullptr));
    else if (type == LUA_TBOOLEAN)
      LOCATED_MSG("bool: %s", lua_toboolean(L, i) ? "true" : "false");
    else
      LOCATED_MSG("%s:", lua_typename(L, type));
  }
  return 1;
}

int CLuaVm::GetGlobal(const char *name) {
  ASSERT_RET(name, 0);
  return lua_getglobal(mL, name);
}

bool CLuaVm::GetGlobalFunction(const char *name) { return GetGlobal(name) == LUA_TFUNCTION; }

int CLuaVm::SetGlobal(const char *name) {
  ASSERT_RET(name, 0);
  lua_setglobal(mL, name);
  return 1;
}

int CLuaVm::PushString(const char *str) {
  ASSERT_RET(str, 0);
  lua_pushstring(mL, str);
  return 1;
}

int CLuaVm::PushNumber(double value) {
  lua_pushnumber(mL, value);
  return 1;
}

int CLuaVm::PushInteger(int value) {
  lua_pushinteger(mL, static_cast<lua_Integer>(value));
  return 1;
}

int CLuaVm::PushBoolean(bool value) {
  lua_pushboolean(mL, value ? 1 : 0);
  return 1;
}

double CLuaVm::ToNumber(int index) { return lua_tonumberx(mL, index, nullptr); }

int CLuaVm::Pop(int count) {
  lua_settop(mL, -count - 1);
  return 1;
}

int CLuaVm::ClearStack() {
  lua_settop(mL, 0);
  return 1;
}

int CLuaVm::GetTop() { return lua_gettop(mL); }

int CLuaVm::NewTable() {
  lua_createtable(mL, 0, 0);
  return 1;
}

int CLuaVm::SetTable(int index) {
  lua_settable(mL, index);
  return 1;
}
