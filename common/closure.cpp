// CClosure: the typed parameter slots, their owned copies, and the callback run.
#include "common/closure.h"

#include "platform/crt_linux.h"
#include "platform/syslog_internal.h"

// Every indexed operation starts with this check and returns ret outside 0..15.
#define CLOSURE_CHECK_INDEX(ret) \
  ASSERT_TEXT_RET(index >= 0 && index < CLOSURE_MAX_PARAMS, "index >= 0 && index < 16", ret)

// Bytes in front of a block's data area holding its 32-bit length.
#define CLOSURE_BLOCK_HEADER 4

// Going through uintptr_t keeps the address unsigned while it widens; SlotPtr reverses the
// conversion.
static int64_t PtrToValue(const void *p) {
  return static_cast<int64_t>(reinterpret_cast<uintptr_t>(p));
}

// The bits of a floating value as an integer of the same width (a float fills the low half).
template <class Bits, class T>
static int64_t BitsOf(T x) {
  static_assert(sizeof(Bits) == sizeof(T), "same width");
  Bits bits = 0;
  // Copies the representation instead of converting the number: 1.0f becomes 0x3F800000, not 1.
  // With an unsigned Bits the upper half stays zero even for a negative float.
  crt_memcpy(&bits, &x, sizeof x);
  return static_cast<int64_t>(bits);
}

CClosure::CClosure() { InitBasic(); }

CClosure::CClosure(CLOSURE_FUNC func) {
  InitBasic();
  m_Func = func;
}

CClosure::~CClosure() { Destroy(); }

// The constructors run this on fields that hold nothing yet, so it must not look at old slot
// contents. On a closure with owned slots it would lose their only pointers.
int CClosure::InitBasic() {
  for (int i = 0; i < CLOSURE_MAX_PARAMS; i++) {
    m_Params[i] = 0;
    m_Types[i] = PARAM_TYPE_NONE;
  }
  m_Func = nullptr;
  m_IsOnHeap = 0;
  m_Flags = 0;
  return 1;
}

int CClosure::Init() { return InitBasic(); }

int CClosure::Destroy() {
  // Freeing comes before InitBasic, which wipes the types that tell which slots own memory.
  for (int i = 0; i < CLOSURE_MAX_PARAMS; i++) FreeParam(i);
  return InitBasic();
}

int CClosure::SetFunc(CLOSURE_FUNC func) {
  m_Func = func;
  return 1;
}

int CClosure::IsOnHeap() { return m_IsOnHeap; }

void *CClosure::SlotPtr(int index) {
  return reinterpret_cast<void *>(static_cast<uintptr_t>(m_Params[index]));
}

// Releases the slot's old value and stores the new one; the index is already checked.
void CClosure::StoreSlot(int index, int type, int64_t value) {
  // The old value must go first: FreeParam decides by the old type and then clears the slot.
  // Callers therefore finish building a new value before they come here.
  FreeParam(index);
  m_Types[index] = static_cast<uint8_t>(type);
  m_Params[index] = value;
}

int CClosure::FreeParam(int index) {
  CLOSURE_CHECK_INDEX(0);
  uint8_t type = m_Types[index];
  // Only these three types hold an allocation. A further owned type would have to be added here
  // and given its own case in CopyParams.
  if (type == PARAM_TYPE_STRING || type == PARAM_TYPE_MALLOC || type == PARAM_TYPE_WEAKPTR) {
    void *owned = SlotPtr(index);
    TRACED_FREE(owned);
  }
  // Emptying the slot keeps a later FreeParam, StoreSlot or Destroy from freeing the same block
  // again.
  m_Types[index] = PARAM_TYPE_NONE;
  m_Params[index] = 0;
  return 1;
}

int CClosure::SetParamPointer(int index, void *p) {
  CLOSURE_CHECK_INDEX(0);
  StoreSlot(index, PARAM_TYPE_POINTER, PtrToValue(p));
  return 1;
}

int CClosure::SetParamInt(int index, int n) {
  CLOSURE_CHECK_INDEX(0);
  // The sign is widened, so -1 sets all 64 bits, and the narrowing in GetParamInt gives -1 back.
  StoreSlot(index, PARAM_TYPE_INT, n);
  return 1;
}

int CClosure::SetParamInt64(int index, int64_t n) {
  CLOSURE_CHECK_INDEX(0);
  StoreSlot(index, PARAM_TYPE_INT64, n);
  return 1;
}

int CClosure::SetParamDouble(int index, double x) {
  CLOSURE_CHECK_INDEX(0);
  StoreSlot(index, PARAM_TYPE_DOUBLE, BitsOf<int64_t>(x));
  return 1;
}

int CClosure::SetParamFloat(int index, float x) {
  CLOSURE_CHECK_INDEX(0);
  StoreSlot(index, PARAM_TYPE_FLOAT, BitsOf<uint32_t>(x));
  return 1;
}

int CClosure::SetParamString(int index, const char *s, int len) {
  ASSERT_TEXT_RET(s, "str", 0);
  CLOSURE_CHECK_INDEX(0);
  ASSERT_RET(len >= 0, 0);
  // The limit is tested before the byte, so s needs no terminator within len bytes. For "abc", len
  // 10 gives n = 3 and a 4-byte allocation, while len 2 stores "ab".
  int n = 0;
  while (n < len && s[n]) n++;
  char *tmp;
  TRACED_MALLOC(tmp, char, static_cast<size_t>(n) + 1, "char");
  if (!tmp) return 0;
  crt_memcpy(tmp, s, n);
  tmp[n] = 0;
  // Only now is the old value released. The copy is already complete, so s may point into this
  // slot's own string.
  StoreSlot(index, PARAM_TYPE_STRING, PtrToValue(tmp));
  return 1;
}

int CClosure::SetParamString(int index, const char *s) {
  ASSERT_TEXT_RET(s, "str", 0);
  size_t len = crt_strlen(s);
  // The length must fit the int parameter of the other overload.
  ASSERT_RET(len <= 0x7fffffff, 0);
  return SetParamString(index, s, static_cast<int>(len));
}

int CClosure::SetParamWeakPointer(int index, void *p, int n) {
  CLOSURE_CHECK_INDEX(0);
  // A slot has room for one 64-bit value, so the pointer and its integer share a small allocated
  // record.
  int_ptr_t *tmp;
  TRACED_MALLOC(tmp, int_ptr_t, 1, "int_ptr_t");
  if (!tmp) return 0;
  tmp->ptr = p;
  tmp->n = n;
  StoreSlot(index, PARAM_TYPE_WEAKPTR, PtrToValue(tmp));
  return 1;
}

// Stores a new block of len data bytes in slot index, filled from src when src is not null.
// The bytes are copied before the slot's old value is released, so src may lie inside it.
void *CClosure::NewBlock(int index, const void *src, int len) {
  CLOSURE_CHECK_INDEX(nullptr);
  if (len <= 0) return nullptr;
  char *p;
  // The sum is done in size_t, so a len near the int maximum does not overflow. A len of 10
  // allocates 14 bytes: 0 to 3 hold the length, 4 to 13 the data.
  TRACED_MALLOC(p, char, static_cast<size_t>(len) + CLOSURE_BLOCK_HEADER, "char");
  if (!p) return nullptr;
  int32_t stored = len;
  crt_memcpy(p, &stored, CLOSURE_BLOCK_HEADER);
  if (src) crt_memcpy(p + CLOSURE_BLOCK_HEADER, src, len);
  StoreSlot(index, PARAM_TYPE_MALLOC, PtrToValue(p));
  // The slot keeps the start of the allocation, but the caller gets the address after the header.
  // That address must not be passed to a free function.
  return p + CLOSURE_BLOCK_HEADER;
}

void *CClosure::Malloc(int index, int len) { return NewBlock(index, nullptr, len); }

void *CClosure::Malloc(int index, const void *src, int len) {
  // Tested before src, so an empty copy returns null without an assertion even when src is null.
  if (len <= 0) return nullptr;
  // NewBlock takes a null src as a request for an unfilled block, so it has to be rejected here.
  ASSERT_RET(src, nullptr);
  void *p = NewBlock(index, src, len);
  ASSERT_RET(p, nullptr);
  return p;
}

int CClosure::GetParamInt(int index) {
  CLOSURE_CHECK_INDEX(0);
  ASSERT_TEXT_RET(m_Types[index] == PARAM_TYPE_INT, "m_Types[index] == PARAM_TYPE_INT", 0);
  return static_cast<int>(m_Params[index]);
}

int64_t CClosure::GetParamInt64(int index) {
  CLOSURE_CHECK_INDEX(0);
  ASSERT_TEXT_RET(m_Types[index] == PARAM_TYPE_INT64, "m_Types[index] == PARAM_TYPE_INT64", 0);
  return m_Params[index];
}

float CClosure::GetParamFloat(int index) {
  CLOSURE_CHECK_INDEX(0.0f);
  ASSERT_TEXT_RET(m_Types[index] == PARAM_TYPE_FLOAT, "m_Types[index] == PARAM_TYPE_FLOAT",
                  0.0f);
  // The float's bits are in the low half, which this cast keeps.
  uint32_t bits = static_cast<uint32_t>(m_Params[index]);
  float x;
  crt_memcpy(&x, &bits, sizeof x);
  return x;
}

double CClosure::GetParamDouble(int index) {
  CLOSURE_CHECK_INDEX(0.0);
  ASSERT_TEXT_RET(m_Types[index] == PARAM_TYPE_DOUBLE, "m_Types[index] == PARAM_TYPE_DOUBLE",
                  0.0);
  double x;
  crt_memcpy(&x, &m_Params[index], sizeof x);
  return x;
}

const char *CClosure::GetParamString(int index) {
  CLOSURE_CHECK_INDEX(nullptr);
  ASSERT_TEXT_RET(m_Types[index] == PARAM_TYPE_STRING, "m_Types[index] == PARAM_TYPE_STRING",
                  nullptr);
  return static_cast<const char *>(SlotPtr(index));
}

void *CClosure::GetParamPointer(int index) {
  CLOSURE_CHECK_INDEX(nullptr);
  // Two types are accepted. A borrowed pointer comes back as stored; a block's address is moved
  // past its length header.
  if (m_Types[index] == PARAM_TYPE_POINTER) return SlotPtr(index);
  ASSERT_TEXT_RET(m_Types[index] == PARAM_TYPE_MALLOC, "0", nullptr);
  return static_cast<char *>(SlotPtr(index)) + CLOSURE_BLOCK_HEADER;
}

void *CClosure::GetParamWeakPointer(int index, int *n) {
  CLOSURE_CHECK_INDEX(nullptr);
  ASSERT_TEXT_RET(m_Types[index] == PARAM_TYPE_WEAKPTR, "m_Types[index] == PARAM_TYPE_WEAKPTR",
                  nullptr);
  const int_ptr_t *record = static_cast<const int_ptr_t *>(SlotPtr(index));
  if (n) *n = record->n;
  return record->ptr;
}

int CClosure::GetMallocSize(int index) {
  CLOSURE_CHECK_INDEX(0);
  ASSERT_TEXT_RET(m_Types[index] == PARAM_TYPE_MALLOC, "m_Types[index] == PARAM_TYPE_MALLOC", 0);
  int32_t len;
  // Reads from the start of the allocation, where NewBlock put the length, not from the data area
  // that GetParamPointer returns.
  crt_memcpy(&len, SlotPtr(index), CLOSURE_BLOCK_HEADER);
  return len;
}

int CClosure::GetParamType(int index) {
  CLOSURE_CHECK_INDEX(0);
  return m_Types[index];
}

int CClosure::Run() {
  if (!m_Func) return 0;
  int result = m_Func(this);
  // Set after the callback returns, so the first callback still sees bit 0 clear. The closure must
  // therefore outlive the call: a callback may not delete it.
  m_Flags |= 1u;
  return result;
}

int CClosure::Run(int code) {
  // Whatever slot 0 held is released, so a caller using this overload should keep its own
  // parameters in slots 1 to 15.
  SetParamInt(0, code);
  return Run();
}

int CClosure::CopyParams(CClosure *closure) {
  ASSERT_TEXT_RET(closure, "closure", 0);
  // Copying from itself would free each owned value before reading it.
  if (closure == this) return 1;
  // A failed slot clears this but does not stop the loop. That slot keeps its earlier value, since
  // each owned setter allocates before it releases.
  int ok = 1;
  for (int i = 0; i < CLOSURE_MAX_PARAMS; i++) {
    switch (closure->m_Types[i]) {
      case PARAM_TYPE_NONE:
        break;
      case PARAM_TYPE_MALLOC:
        // A stored block has at least one data byte, so null here means the copy failed, not that
        // the block was empty.
        if (!Malloc(i, closure->GetParamPointer(i), closure->GetMallocSize(i))) ok = 0;
        break;
      case PARAM_TYPE_STRING:
        if (!SetParamString(i, closure->GetParamString(i))) ok = 0;
        break;
      case PARAM_TYPE_WEAKPTR: {
        int n = 0;
        void *p = closure->GetParamWeakPointer(i, &n);
        if (!SetParamWeakPointer(i, p, n)) ok = 0;
        break;
      }
      default:
        // Numbers and borrowed pointers are copied as raw bits with their type. An owned type must
        // not reach this case, or both closures would free the same allocation.
        StoreSlot(i, closure->m_Types[i], closure->m_Params[i]);
        break;
    }
  }
  return ok;
}

int CClosure::Copy(CClosure *closure) {
  ASSERT_TEXT_RET(closure, "closure", 0);
  // Without this test Destroy would empty the source before anything was copied.
  if (closure == this) return 1;
  // Clears the slots that CopyParams would leave alone because they are empty in the source. It
  // also resets m_Func and m_Flags, so the callback is assigned afterwards and the copy starts as
  // not yet run.
  Destroy();
  m_Func = closure->m_Func;
  return CopyParams(closure);
}
