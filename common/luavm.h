/// \file
/// CLuaVm: one Lua 5.3 state, either created here (owned, closed by Destroy) or adopted from
/// its owner (borrowed, never closed here). Loads chunks from a file or memory, runs them
/// protected (under a time limit when one is set), and steps one function cooperatively, 256
/// instructions per slice. Lua errors are logged and removed, never raised into the caller.
/// Not thread-safe; not a binding generator.
#ifndef DAXBASE_COMMON_LUAVM_H
#define DAXBASE_COMMON_LUAVM_H

#include <stdint.h>

#include "common/heapobject.h"

/// Lua's state, declared here so that this header needs no Lua headers; code that calls
/// the Lua API itself includes <lua.hpp>.
struct lua_State;
class CMem;

/// Virtual-machine instructions between two calls of the wrapper's count hooks.
#define LUAVM_HOOK_COUNT 256

/// One Lua 5.3 state, owned or borrowed, run protected or stepped in slices.
class CLuaVm : public CHeapObject {
 public:
  lua_State *mL;         ///< the wrapped state; null when the wrapper is empty
  bool mIsBorrowed;      ///< true when mL belongs to somebody else
  uint32_t mRunTimeout;  ///< Run's time limit in milliseconds; 0 for none

  CLuaVm();
  virtual ~CLuaVm();  ///< Destroy
  CLuaVm(const CLuaVm &) = delete;  ///< two owners of one state would close it twice
  CLuaVm &operator=(const CLuaVm &) = delete;

  /// @name Lifecycle
  ///@{
  int InitBasic();  ///< empties the fields (no limit) without closing anything; 1
  /// A new state with all standard libraries; 0 when none can be made. Does not release a
  /// state already held: call Destroy first.
  int Init();
  int Init(lua_State *L);  ///< adopts L (not tested, null included) as borrowed; 1
  int Destroy();           ///< closes an owned state only; the wrapper is empty afterwards; 1
  /// The state, still the wrapper's (or its owner's); null when the wrapper is empty.
  lua_State *GetLuaState();
  int Copy(CLuaVm *other);  ///< does nothing; 1
  int Comp(CLuaVm *other);  ///< does nothing; 0
  int Print();              ///< does nothing; 1
  ///@}

  /// @name Loading and running
  /// Each loader leaves the compiled chunk (text or precompiled) on the stack; on a load
  /// error the message is logged and popped, and the result is 0.
  ///@{
  int LoadFile(const char *filename);
  int LoadMem(const char *buf, int size, const char *name);  ///< name reaches Lua unchanged
  int LoadMem(CMem *mem, const char *name);  ///< the buffer and its size cut to 32 bits
  /// Protected call of the function below the nargs arguments, under a count hook (which also
  /// ends step mode): without a limit it does nothing; under one (SetRunTimeout) it ends a
  /// call that has run longer than the limit with the error "run timed out after <ms> ms".
  /// 1 with the results pushed; 0 after an error, which is logged and popped (a non-string
  /// error value stays on the stack for the caller to pop).
  int Run(int nargs, int nresults);
  /// Runs the function on top (a loaded chunk) protected with no arguments or results under
  /// whatever hook is installed, then enters step mode. 0 after an error (step mode stays off).
  /// The chunk runs whole here, unsliced: it is what defines the functions to step. A driver
  /// loads the chunk, calls PrepareStepRun, pushes the function and its arguments (GetGlobal,
  /// Push...), calls StepRun(nargs), then StepRun(0) while it returns 1.
  /// In step mode any other protected call on the state fails once it has run 256 instructions
  /// (later when they end inside a Lua function that C code is calling, as in StepRun; a call
  /// that starts in a C function, pcall for one, is all inside it and runs to its end).
  int PrepareStepRun();
  /// Resumes the wrapper's state as a coroutine: the first call starts the pushed function
  /// with its nargs arguments, later calls (nargs 0) continue it. 0 finished with the results
  /// pushed, 1 paused (256 instructions used, or the function yielded), -1 error (logged;
  /// the thread is left dead as Lua leaves it). Any thread prepared by PrepareStepRun is
  /// sliced, an adopted coroutine thread too. The function's own coroutines are never paused:
  /// a slice that ends inside one pauses the stepped thread at its next instruction, so they
  /// see only their own yields. Nor is a Lua function that C code is calling (a table.sort
  /// comparator, a gsub replacement, a metamethod reached from a library function, ...): the
  /// pause comes at most 256 instructions after that call, so the slice ends late, never in
  /// an error; the hook's cost does not grow with the depth of the call stack. A script that
  /// calls debug.sethook on the stepped thread (to set a hook or to clear one) replaces the
  /// slicing hook: StepRun then returns only at the function's own yields and at its end,
  /// until the next PrepareStepRun. A hook the script sets inside one of its coroutines
  /// changes only that coroutine. Run's time limit does not apply: the caller owns the slices.
  int StepRun(int nargs);
  /// The time limit of every later Run, in milliseconds of crt_get_sys_timer; 0 (the value
  /// after Init) removes it. It covers the whole call, time inside C functions included, but
  /// can end the call only at a Lua instruction: the hook looks at the clock every 256
  /// instructions (coroutines the call runs included), and the first look past the limit
  /// raises. Catching the error does not help a script: from then on it is raised again at
  /// every Lua instruction of the call. The state stays usable, under the same limit.
  /// StepRun is never limited. 1
  int SetRunTimeout(uint32_t ms);
  /// A full collection, finalisers of unreachable objects included, also while the script
  /// has stopped the collector. 0 without a state (soft assertion "mL"), else 1.
  int FullGC();
  /// Logs the string (or number) on top as a located message and pops it; 0 when there is no
  /// state or the top is neither, which is then left in place.
  int ReportError();
  /// One located message per stack value, bottom first; the stack is unchanged. 0 for null.
  static int DumpStack(lua_State *L);
  ///@}

  /// @name Stack and globals
  /// An initialised wrapper is required.
  ///@{
  int GetGlobal(const char *name);           ///< pushes the value; its Lua type; 0 for null
  bool GetGlobalFunction(const char *name);  ///< the value stays pushed whatever its type
  int SetGlobal(const char *name);           ///< pops the top value into the global
  int PushString(const char *str);           ///< pushes a copy
  int PushNumber(double value);
  int PushInteger(int value);  ///< sign-extended to a 64-bit Lua integer
  int PushBoolean(bool value);
  double ToNumber(int index);  ///< 0 when not convertible; nothing is popped
  int Pop(int count);
  int ClearStack();
  int GetTop();
  int NewTable();
  int SetTable(int index);  ///< t[k] = v, t at index, v on top, k below it; pops k and v
  ///@}
};

#endif
