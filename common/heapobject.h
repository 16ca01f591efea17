/// \file
/// CHeapObject: the base that puts the library's objects on the library's heap. new and
/// delete of every class derived from it (single, array and nothrow forms) go through
/// crt_malloc and crt_free, the heap the library itself makes and releases objects on, so
/// an object the library made may be deleted with delete and one made with new may be
/// handed to the library. No exceptions: a refused request makes new yield null, so check
/// its result. Placement new of these classes is spelt \::new.
#ifndef DAXBASE_COMMON_HEAPOBJECT_H
#define DAXBASE_COMMON_HEAPOBJECT_H

#include <stddef.h>

#include <new>

#include "platform/crt_linux.h"

/// Base of the library's classes: new and delete on the library's heap.
class CHeapObject {
 public:
  static void *operator new(size_t n) noexcept { return crt_malloc(n); }
  static void *operator new[](size_t n) noexcept { return crt_malloc(n); }
  static void *operator new(size_t n, const std::nothrow_t &) noexcept { return crt_malloc(n); }
  static void *operator new[](size_t n, const std::nothrow_t &) noexcept { return crt_malloc(n); }
  static void operator delete(void *p) noexcept { crt_free(p); }
  static void operator delete[](void *p) noexcept { crt_free(p); }
  /// Called only when a constructor run by a nothrow new leaves by an exception.
  static void operator delete(void *p, const std::nothrow_t &) noexcept { crt_free(p); }
  static void operator delete[](void *p, const std::nothrow_t &) noexcept { crt_free(p); }
};

#endif
