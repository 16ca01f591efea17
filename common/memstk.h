/// \file
/// CMemStk: an ordered list of owned CMem strings, used as a stack, as an array with
/// insertion and removal at any index and as a sorted list with binary search. It also turns
/// a path text into its components ("." dropped, ".." pops) and writes them back as a path.
/// Not a general container: elements are always separate CMem objects and only pointers move.
#ifndef DAXBASE_COMMON_MEMSTK_H
#define DAXBASE_COMMON_MEMSTK_H

#include <stdint.h>
#include <wchar.h>

#include "common/filebase.h"
#include "common/heapobject.h"
#include "common/mem.h"

/// How CompNode compares two elements (mCompMode); any other mode counts all as equal.
#define MEMSTK_COMP_CASE 1    ///< StrCmp
#define MEMSTK_COMP_NOCASE 2  ///< StrICmp

/// An ordered list of owned CMem strings: stack, array, sorted list and path components.
class CMemStk : public CHeapObject {
 public:
  CMem **mIndex;  ///< slot i holds element i; owned (traced "CMem*")
  int mTop;       ///< number of elements; the top is element mTop - 1
  int mSize;      ///< number of slots
  int mCompMode;

  CMemStk();
  ~CMemStk();
  CMemStk(const CMemStk &) = delete;  ///< two owners of the elements would delete them twice
  CMemStk &operator=(const CMemStk &) = delete;

  int InitBasic();
  /// n null slots; for a new or destroyed stack. A capacity of 0 (also after a failed
  /// allocation) never grows: every push is refused. 0 for a negative capacity.
  int Init(int capacity);
  int Destroy();     ///< deletes the elements and the slots; 0 when there are no slots
  /// Doubles the slots when full; a failed growth leaves the stack as it was.
  int AutoResize();
  int IsEmpty();
  int IsFull();
  int GetLen();
  int SetCompMode(int mode);

  /// Ptr operations move ownership: PushPtr, InsElemPtr and InsOrderedPtr take the caller's
  /// CMem on success only; PopPtr and RemoveElem hand the element to the caller. All other
  /// insertions store a deep copy (CMem::Copy: the source's offset is kept, the copy's is at
  /// its end). An element copied from an empty text is an Empty CMem.
  /// Elements live on the library's heap (CHeapObject): a CMem made with new may be handed
  /// over, and one taken out is released with delete or DelNode.
  int PushPtr(CMem *mem);
  int Push(CMem *mem);
  int Push(const char *str);
  int PushW(const wchar_t *str);
  int PushFile(CFileBase *file);  ///< the whole stream as one element
  CMem *PopPtr();                 ///< null when empty
  /// The top copied into dest (CMem::Copy: its name too, dest's offset at the end), then
  /// the top deleted.
  int Pop(CMem *dest);
  int DelTop();                   ///< 0 when empty
  int Clear();                    ///< deletes every element; the slots stay
  CMem *GetTopPtr();              ///< kept by the stack; null when empty
  CMem *GetElem(int index);       ///< kept by the stack; null outside 0..mTop-1
  int InsElemPtr(int i, CMem *mem);  ///< i = mTop appends
  int InsElem(int i, CMem *mem);
  CMem *RemoveElem(int index);
  int DelElem(int index);
  CMem *CloneNode(CMem *mem);  ///< a new deep copy, owned by the caller; null on failure
  int CopyNode(CMem *dest, CMem *src);
  int DelNode(CMem *mem);      ///< deletes an element; a null one is fine

  /// Comparisons follow mCompMode. Order 0 is ascending, any other value descending.
  int CompNode(CMem *a, CMem *b);
  int SearchPos(CMem *key);    ///< first equal element's index, or -1
  CMem *Search(CMem *key);
  /// Index of an equal element (*found = 1), or the index where key keeps the order
  /// (*found = 0).
  int BSearchPos(CMem *key, int order, int *found);
  int BSearch(CMem *key, int order);         ///< -1 when not found
  CMem *BSearchNode(CMem *key, int order);   ///< null when not found
  /// With unique set, 0 and nothing inserted when an equal element is present.
  int InsOrdered(CMem *mem, int order, int unique);
  int InsOrderedPtr(CMem *mem, int order, int unique);
  int Sort(int order);  ///< binary insertion of the pointers; equal elements in no set order
  /// 1 when both hold as many elements and each pair, in order, has the same length and
  /// compares equal under mCompMode.
  int Equal(CMemStk *stk);
  int Copy(CMemStk *stk);  ///< deep copies; the comparison mode becomes MEMSTK_COMP_CASE

  /// "[i]=text" lines, then "top = n" and "size = n", each through Log at file's offset.
  int Print(CFileBase *file);
  /// Each element and "\r\n". The stream is emptied first; its offset ends after the text.
  int SaveLines(CFileBase *file);
  /// "/" and each non-empty element; "/" alone for an empty stack. The stream is emptied first.
  int SavePath(CFileBase *file);
  /// Resolves the components of the path text in file on top of the stack. The stream's
  /// split set becomes slash and backslash, and the whole text is read from its start (the
  /// offset ends at its end). 0 when a component could not be stored.
  int LoadPath(CFileBase *file);
  int LoadPathW(CFileBase *file);  ///< the same for a wide path text (4-byte units)

 private:
  CMem *NewCopy(CFileBase *src);
  int PushCopy(CFileBase *src);
  int InsertCopyOrPtr(CMem *mem, int order, int unique, bool copy);
};

#endif
