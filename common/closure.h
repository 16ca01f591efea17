/// \file
/// CClosure: a callback packaged with 16 typed parameter slots. The firing side stores values
/// into slots and calls Run; the callback reads them back by index and type. Run(code) puts
/// the event code into slot 0. Not a general container: each slot holds one 64-bit value,
/// and only strings, blocks and weak-pointer records are owned (copied) by the closure.
#ifndef DAXBASE_COMMON_CLOSURE_H
#define DAXBASE_COMMON_CLOSURE_H

#include <stdint.h>

#include "common/heapobject.h"
#include "platform/syslog.h"

class CClosure;
typedef int (*CLOSURE_FUNC)(CClosure *);

#define CLOSURE_MAX_PARAMS 16

/// Type codes of the parameter slots (m_Types).
enum {
  PARAM_TYPE_NONE = 0,     ///< empty slot, value 0
  PARAM_TYPE_POINTER = 1,  ///< borrowed pointer
  PARAM_TYPE_INT = 2,      ///< 32-bit int, sign-widened
  PARAM_TYPE_INT64 = 3,
  PARAM_TYPE_DOUBLE = 4,   ///< the double's bits
  PARAM_TYPE_FLOAT = 5,    ///< the float's bits in the low 32 bits
  PARAM_TYPE_STRING = 6,   ///< owned NUL-terminated copy
  PARAM_TYPE_MALLOC = 7,   ///< owned block: 32-bit length, then the data bytes
  PARAM_TYPE_WEAKPTR = 8,  ///< owned int_ptr_t record; the object it points to is borrowed
};

/// The record behind a weak-pointer slot: a pointer the closure neither owns nor checks,
/// and an integer chosen by the caller.
struct int_ptr_t {
  void *ptr;
  int32_t n;
};

/// A callback with 16 typed parameter slots.
class CClosure : public CHeapObject {
 public:
  int64_t m_Params[CLOSURE_MAX_PARAMS];  ///< 64-bit on every target; read by m_Types
  uint8_t m_Types[CLOSURE_MAX_PARAMS];
  CLOSURE_FUNC m_Func;  ///< may be null
  uint8_t m_IsOnHeap;   ///< always 0 here
  uint32_t m_Flags;     ///< bit 0: the callback has been called through Run

  CClosure();
  explicit CClosure(CLOSURE_FUNC func);
  virtual ~CClosure();
  /// Two owners of the slots' copies would free them twice.
  CClosure(const CClosure &) = delete;
  CClosure &operator=(const CClosure &) = delete;

  int InitBasic();  ///< empty slots, no callback; releases nothing
  int Init();       ///< as InitBasic: only on a closure that owns nothing
  int Destroy();    ///< frees every owned slot and forgets the callback; 1
  int SetFunc(CLOSURE_FUNC func);
  int IsOnHeap();

  /// Setters release the slot's old value first; 0 for an index outside 0..15.
  int SetParamPointer(int index, void *p);
  int SetParamInt(int index, int n);
  int SetParamInt64(int index, int64_t n);
  int SetParamDouble(int index, double x);
  int SetParamFloat(int index, float x);
  /// Stores a copy of at most len bytes of s (less when s ends sooner). On a failed
  /// allocation 0, and the slot keeps its old value.
  int SetParamString(int index, const char *s, int len);
  int SetParamString(int index, const char *s);
  /// Stores p and n in a fresh record; p is not owned.
  int SetParamWeakPointer(int index, void *p, int n);
  /// An owned block of len data bytes; returns its data area (owned by the closure), or
  /// null for len <= 0 (slot unchanged) or a failed allocation.
  void *Malloc(int index, int len);
  /// As above, filled from src; src may be the slot's own old data.
  void *Malloc(int index, const void *src, int len);

  /// Getters: the value, or 0 / null with a soft assertion on a wrong type or index.
  int GetParamInt(int index);
  int64_t GetParamInt64(int index);
  float GetParamFloat(int index);
  double GetParamDouble(int index);
  const char *GetParamString(int index);  ///< owned by the closure
  void *GetParamPointer(int index);       ///< a pointer slot, or a block's data area
  void *GetParamWeakPointer(int index, int *n);  ///< *n untouched on failure
  int GetMallocSize(int index);
  int GetParamType(int index);

  int FreeParam(int index);  ///< releases what the slot owns and empties it
  int Run();                 ///< the callback's result; 0 without a callback
  int Run(int code);         ///< slot 0 = code (also without a callback), then Run()
  /// Deep copy of the source's non-empty slots; slots empty there stay as they are here.
  /// 0 when a slot could not be copied (the others are still copied).
  int CopyParams(CClosure *closure);
  int Copy(CClosure *closure);  ///< callback and deep copies of all parameters

 private:
  void *SlotPtr(int index);
  void *NewBlock(int index, const void *src, int len);
  void StoreSlot(int index, int type, int64_t value);
};

#endif
