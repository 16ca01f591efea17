// CMemStk: the list of owned strings, its search and sort, and path texts.
#include "common/memstk.h"

#include "platform/crt_linux.h"
#include "platform/syslog.h"
#include "common/mem_internal.h"
#include "common/text_traits_internal.h"

// Most slots an index may have: its byte size must fit the int counts of the copies.
#define MEMSTK_MAX_SLOTS (static_cast<size_t>(INT32_MAX) / sizeof(CMem *))

// Allocates n index slots (traced "CMem*"); more than MEMSTK_MAX_SLOTS is refused like a
// failed request. text names the receiving pointer in that report.
#define MEMSTK_NEW_INDEX(p, n, text)                                                   \
  do {                                                                                 \
    size_t slots_ = (n);                                                               \
    (p) = slots_ <= MEMSTK_MAX_SLOTS                                                   \
              ? static_cast<CMem **>(crt_malloc(slots_ * sizeof(CMem *)))              \
              : nullptr;                                                               \
    dax_trace_request((p), DAX_FILE_NAME, __LINE__, "CMem*", (text));                  \
  } while (0)

CMemStk::CMemStk() { InitBasic(); }

CMemStk::~CMemStk() { Destroy(); }

// Frees nothing, so it is meant for a new stack or one whose index has just been released. The
// compare mode goes back to case-sensitive as well.
int CMemStk::InitBasic() {
  mIndex = nullptr;
  mTop = 0;
  mSize = 0;
  mCompMode = MEMSTK_COMP_CASE;
  return 1;
}

// Drops any index already held without freeing it, so call it on a new or destroyed stack. A
// failed allocation still returns 1: mSize then stays 0, and callers notice through IsFull() or,
// as Sort does, through mSize.
int CMemStk::Init(int capacity) {
  InitBasic();
  ASSERT_RET(capacity >= 0, 0);
  if (capacity == 0) return 1;
  MEMSTK_NEW_INDEX(this->mIndex, static_cast<size_t>(capacity), "this->mIndex");
  if (!mIndex) return 1;
  for (int i = 0; i < capacity; i++) mIndex[i] = nullptr;
  mSize = capacity;
  return 1;
}

// Deletes the elements below mTop, then the index. With no index it returns 0 and leaves the
// compare mode as it was.
int CMemStk::Destroy() {
  if (!mIndex) return 0;
  for (int i = 0; i < mTop; i++) DelNode(mIndex[i]);
  TRACED_FREE(mIndex);
  return InitBasic();
}

// Makes room for one more pointer by doubling, for example 8 full slots become 16. The result is 1
// even when nothing grew, so PushPtr and InsElemPtr test IsFull() afterwards.
int CMemStk::AutoResize() {
  if (mTop < mSize) return 1;
  // Without slots there is nothing to double: a capacity of 0 stays 0.
  if (!mIndex || mSize <= 0) return 1;
  CMem **grown;
  MEMSTK_NEW_INDEX(grown, 2 * static_cast<size_t>(mSize), "__p__");
  if (!grown) return 1;  // the caller's full check reports it
  crt_memcpy(grown, mIndex, static_cast<int>(sizeof(CMem *)) * mSize);
  TRACED_FREE(mIndex);
  mIndex = grown;
  mSize *= 2;
  // The upper half comes uninitialised from the allocator; unused slots start as null here, as
  // they do in Init.
  for (int i = mTop; i < mSize; i++) mIndex[i] = nullptr;
  return 1;
}

int CMemStk::IsEmpty() { return mTop <= 0; }

int CMemStk::IsFull() { return mTop >= mSize; }

int CMemStk::GetLen() { return mTop; }

int CMemStk::SetCompMode(int mode) {
  mCompMode = mode;
  return 1;
}

// On success the stack owns mem and will delete it. On 0 the caller still owns it, which is why
// PushCopy deletes its node after a refused push.
int CMemStk::PushPtr(CMem *mem) {
  ASSERT_RET(mem, 0);
  AutoResize();
  ASSERT_TEXT_RET(!IsFull(), "!this->IsFull()", 0);
  mIndex[mTop++] = mem;
  return 1;
}

CMem *CMemStk::NewCopy(CFileBase *src) {
  CMem *node;
  TRACED_NEW(node, CMem, "CMem");
  if (!node) return nullptr;
  node->Init();
  node->Copy(src);
  return node;
}

// Pushes a deep copy of src; the copy is deleted again when the push fails.
int CMemStk::PushCopy(CFileBase *src) {
  CMem *node = NewCopy(src);
  if (!node) return 0;
  if (PushPtr(node)) return 1;
  DelNode(node);
  return 0;
}

int CMemStk::Push(CMem *mem) {
  ASSERT_RET(mem, 0);
  return PushCopy(mem);
}

int CMemStk::Push(const char *str) {
  ASSERT_RET(str, 0);
  // tmp only borrows str; the push duplicates the bytes, so the caller may release str after the
  // return.
  CMem tmp(str);
  return Push(&tmp);
}

int CMemStk::PushW(const wchar_t *str) {
  ASSERT_RET(str, 0);
  CMem tmp(str);
  return Push(&tmp);
}

int CMemStk::PushFile(CFileBase *file) {
  ASSERT_RET(file, 0);
  return PushCopy(file);
}

// Ownership passes to the caller. The slot keeps its old pointer, but it now lies at mTop, outside
// what Destroy deletes.
CMem *CMemStk::PopPtr() {
  if (IsEmpty()) return nullptr;
  return mIndex[--mTop];
}

// Both checks come before mTop moves, so a null dest leaves the top element in place.
int CMemStk::Pop(CMem *dest) {
  ASSERT_TEXT_RET(!IsEmpty(), "!this->IsEmpty()", 0);
  ASSERT_RET(dest, 0);
  CMem *top = mIndex[--mTop];
  dest->Copy(top);
  DelNode(top);
  return 1;
}

int CMemStk::DelTop() {
  if (IsEmpty()) return 0;
  DelNode(mIndex[--mTop]);
  return 1;
}

// Keeps the slots and the compare mode, unlike Destroy.
int CMemStk::Clear() {
  while (DelTop()) {
  }
  return 1;
}

CMem *CMemStk::GetTopPtr() { return IsEmpty() ? nullptr : mIndex[mTop - 1]; }

CMem *CMemStk::GetElem(int index) {
  if (index < 0 || index >= mTop) return nullptr;
  return mIndex[index];
}

// An index equal to mTop appends. On 0 the caller keeps mem, as with PushPtr.
int CMemStk::InsElemPtr(int i, CMem *mem) {
  ASSERT_RET(mem, 0);
  ASSERT_TEXT_RET(i >= 0 && i <= mTop, "i >= 0 && i <= this->mTop", 0);
  AutoResize();
  ASSERT_TEXT_RET(!IsFull(), "!this->IsFull()", 0);
  // The ranges overlap, hence memmove. With mTop 5 and i 2, the three pointers in slots 2..4 move
  // to 3..5.
  crt_memmove(mIndex + i + 1, mIndex + i, static_cast<int>(sizeof(CMem *)) * (mTop - i));
  mIndex[i] = mem;
  mTop++;
  return 1;
}

int CMemStk::InsElem(int i, CMem *mem) {
  ASSERT_RET(mem, 0);
  CMem *node = CloneNode(mem);
  if (!node) return 0;
  if (InsElemPtr(i, node)) return 1;
  DelNode(node);
  return 0;
}

// Closes the gap and hands the element to the caller undeleted; DelElem is the variant that also
// deletes it.
CMem *CMemStk::RemoveElem(int index) {
  ASSERT_TEXT_RET(index >= 0 && index < mTop, "index >= 0 && index < this->mTop", nullptr);
  CMem *elem = mIndex[index];
  crt_memmove(mIndex + index, mIndex + index + 1,
              static_cast<int>(sizeof(CMem *)) * (mTop - index - 1));
  mIndex[--mTop] = nullptr;
  return elem;
}

int CMemStk::DelElem(int index) {
  CMem *elem = RemoveElem(index);
  if (!elem) return 0;
  return DelNode(elem);
}

CMem *CMemStk::CloneNode(CMem *mem) {
  ASSERT_RET(mem, nullptr);
  return NewCopy(mem);
}

int CMemStk::CopyNode(CMem *dest, CMem *src) {
  ASSERT_RET(dest, 0);
  return dest->Copy(src);
}

int CMemStk::DelNode(CMem *mem) {
  TRACED_DELETE(mem);
  return 1;
}

// A null argument or an unknown mode gives 0, which the searches read as a match.
int CMemStk::CompNode(CMem *a, CMem *b) {
  ASSERT_TEXT_RET(a && b, "mem1 && mem2", 0);
  if (mCompMode == MEMSTK_COMP_CASE) return a->StrCmp(b);
  if (mCompMode == MEMSTK_COMP_NOCASE) return a->StrICmp(b);
  SOFT_CHECK(false, "0");
  return 0;
}

int CMemStk::SearchPos(CMem *key) {
  ASSERT_RET(key, -1);
  for (int i = 0; i < mTop; i++) {
    if (CompNode(mIndex[i], key) == 0) return i;
  }
  return -1;
}

CMem *CMemStk::Search(CMem *key) {
  int pos = SearchPos(key);
  return pos < 0 ? nullptr : mIndex[pos];
}

// The elements must already be sorted by the same order and compare mode. Returns the index of a
// match, which among duplicates may be any of them, or else the place where key belongs. In b, d,
// f with order 0, key e passes d (lo = 2), stops before f (hi = 1) and yields 2.
int CMemStk::BSearchPos(CMem *key, int order, int *found) {
  int dummy;
  if (!found) found = &dummy;
  *found = 0;
  ASSERT_RET(key, 0);
  int lo = 0, hi = mTop - 1;
  while (hi >= lo) {
    int mid = lo + (hi - lo) / 2;
    // The next probe is the middle of one half or the other. The elements lie apart on the
    // heap, so both are fetched while this one is compared.
    if (mid > lo) __builtin_prefetch(mIndex[lo + (mid - 1 - lo) / 2]);
    if (mid < hi) __builtin_prefetch(mIndex[mid + 1 + (hi - mid - 1) / 2]);
    int r = CompNode(mIndex[mid], key);
    if (r == 0) {
      *found = 1;
      return mid;
    }
    // Order 0 is ascending; any other value is descending.
    bool key_before = order == 0 ? r > 0 : r < 0;
    if (key_before)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return lo;
}

int CMemStk::BSearch(CMem *key, int order) {
  int found = 0;
  int pos = BSearchPos(key, order, &found);
  return found ? pos : -1;
}

CMem *CMemStk::BSearchNode(CMem *key, int order) {
  int pos = BSearch(key, order);
  return pos < 0 ? nullptr : mIndex[pos];
}

int CMemStk::InsertCopyOrPtr(CMem *mem, int order, int unique, bool copy) {
  ASSERT_RET(mem, 0);
  int found = 0;
  int pos = BSearchPos(mem, order, &found);
  // Nothing has been stored at this point, so in the pointer variant the caller still owns mem.
  if (unique && found) return 0;
  return copy ? InsElem(pos, mem) : InsElemPtr(pos, mem);
}

int CMemStk::InsOrdered(CMem *mem, int order, int unique) {
  return InsertCopyOrPtr(mem, order, unique, true);
}

int CMemStk::InsOrderedPtr(CMem *mem, int order, int unique) {
  return InsertCopyOrPtr(mem, order, unique, false);
}

// A binary insertion sort that moves pointers only. From c, a, b it takes b, then a, then c,
// giving b; a, b; a, b, c. The index already has n slots, so no insertion needs to grow it.
int CMemStk::Sort(int order) {
  int n = mTop;
  CMemStk scratch;
  scratch.Init(n);
  if (n <= 0) {
    mTop = 0;
    return 1;
  }
  // Without room for every pointer the elements would be lost: leave the stack as it is.
  if (scratch.mSize < n) return 0;
  for (int i = 0; i < n; i++) scratch.PushPtr(mIndex[i]);
  mTop = 0;
  // Last first: each pointer goes in where the search meets its place, duplicates kept.
  for (int i = 0; i < n; i++) InsOrderedPtr(scratch.PopPtr(), order, 0);
  // The pops left scratch.mTop at 0, so its destructor frees its index but none of the elements,
  // which belong to this stack again.
  for (int i = 0; i < n; i++) scratch.mIndex[i] = nullptr;
  return 1;
}

// Compares position by position under this stack's compare mode; the mode of stk plays no part.
int CMemStk::Equal(CMemStk *stk) {
  ASSERT_RET(stk, 0);
  if (mTop != stk->mTop) return 0;
  for (int i = 0; i < mTop; i++) {
    if (mIndex[i]->StrLen() != stk->mIndex[i]->StrLen()) return 0;
    if (CompNode(mIndex[i], stk->mIndex[i]) != 0) return 0;
  }
  return 1;
}

int CMemStk::Copy(CMemStk *stk) {
  ASSERT_RET(stk, 0);
  // Without this test, Destroy would delete the very elements to be copied.
  if (stk == this) return 1;
  Destroy();
  // Init also sets the case-sensitive mode, whatever mode stk uses. If a later push fails, the
  // elements copied so far remain.
  Init(stk->mTop);
  for (int i = 0; i < stk->mTop; i++) {
    CMem *p = stk->mIndex[i];
    ASSERT_RET(p, 0);
    if (!Push(p)) return 0;
  }
  return 1;
}

int CMemStk::Print(CFileBase *file) {
  ASSERT_RET(file, 0);
  for (int i = 0; i < mTop; i++) {
    // cmem_text supplies "" for an Empty element, where CStr would log an assertion and give %s a
    // null pointer.
    if (mIndex[i]) file->Log("[%d]=%s", i, cmem_text(mIndex[i]));
  }
  file->Log("top = %d", mTop);
  file->Log("size = %d", mSize);
  return 1;
}

// Replaces the content of file. The last line gets its line end too: a and b become "a\r\nb\r\n".
int CMemStk::SaveLines(CFileBase *file) {
  ASSERT_RET(file, 0);
  file->SetSize(0);
  for (int i = 0; i < mTop; i++) {
    CMem *p = mIndex[i];
    ASSERT_RET(p, 0);
    file->Puts(p);
    file->Puts("\r\n");
  }
  return 1;
}

// Empty elements are skipped, so usr, an empty text and lib give /usr/lib. A stack with no
// elements gives a single slash.
int CMemStk::SavePath(CFileBase *file) {
  ASSERT_RET(file, 0);
  file->SetSize(0);
  if (IsEmpty()) {
    file->Putc('/');
    return 1;
  }
  for (int i = 0; i < mTop; i++) {
    CMem *pstr = mIndex[i];
    ASSERT_RET(pstr, 0);
    if (pstr->GetSize() > 0 && pstr->CharAt(0) != 0) {
      file->Putc('/');
      file->Puts(pstr);
    }
  }
  return 1;
}

template <class T>
static int LoadPathParts(CMemStk *stk, CFileBase *file) {
  // Components go on top of what stk already holds. From "a/./b/../c", the dot is skipped and the
  // double dot removes b, leaving a and c; on an empty stack a double dot does nothing. On a
  // failed push, the components stored so far stay.
  ASSERT_RET(file, 0);
  CMemScratch part;
  // Slash and backslash both separate components; the set lives in static storage, since
  // a stream borrows its split set.
  T::SetSplitSet(file, T::PathSeparators());
  file->Seek(0);
  // part is reused for each component, which works because Push stores a deep copy.
  while (T::ReadString(file, &part)) {
    if (T::ICmp(&part, T::DotDot()) == 0)
      stk->DelTop();
    else if (T::ICmp(&part, T::Dot()) != 0 && !stk->Push(&part))
      return 0;
  }
  return 1;
}

int CMemStk::LoadPath(CFileBase *file) { return LoadPathParts<NarrowText>(this, file); }

int CMemStk::LoadPathW(CFileBase *file) { return LoadPathParts<WideText>(this, file); }
