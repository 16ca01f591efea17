/// \file
/// CDirMgr: static path and directory operations. Paths split into directory, name and
/// extension, become absolute and normalised; directories are created in chains, walked with
/// a CClosure callback, and files saved into new folders, copied, tested and deleted. Both
/// slash and backslash separate components; the platform separator is the one inserted.
/// Temporary paths live in FILEBASE_LINE_BUF_SIZE-byte stack buffers: longer text is cut.
/// Not thread-safe around SearchDir, which changes the process's working directory.
#ifndef DAXBASE_COMMON_DIRMGR_H
#define DAXBASE_COMMON_DIRMGR_H

#include <stdint.h>
#include <wchar.h>

#include "common/closure.h"
#include "common/filebase.h"
#include "common/mem.h"

/// Part selector bits of GetFileName; DIRMGR_PART_ALL exactly writes the path unchanged.
#define DIRMGR_PART_NAME 1  ///< the last component without its extension
#define DIRMGR_PART_EXT 2   ///< the text after the extension's dot
#define DIRMGR_PART_DIR 4   ///< everything before the last separator
#define DIRMGR_PART_ALL 7

/// SearchDir runs its closure with one of these events in slot 0 (GetParamInt(0)) and
/// fills slots 1 to 4, each read with the getter of its kind:
/// - DIRMGR_SLOT_NAME, a pointer slot (GetParamPointer): the entry's name;
/// - DIRMGR_SLOT_PATH, a pointer slot (GetParamPointer): the entry's full path, absolute;
/// - DIRMGR_SLOT_IS_DIR, an int (GetParamInt): 1 for a directory, else 0;
/// - DIRMGR_SLOT_SIZE, an int64 (GetParamInt64): the entry's size in bytes.
///
/// Another getter gives 0 or null and a soft assertion: GetParamString(DIRMGR_SLOT_NAME) is
/// null, since the names are not strings the closure owns. Both texts are zero-terminated
/// and lie in the walk's own buffers, valid only while the closure runs. The closure's
/// return value is not looked at: a walk cannot be stopped early. A symbolic link is never
/// followed: it is reported as a file (DIRMGR_EVENT_FILE, slot 3 is 0) with the link's own
/// size (the length of the path it holds), whatever it points to.
#define DIRMGR_EVENT_DIR_BEGIN 1  ///< a subdirectory is about to be walked
#define DIRMGR_EVENT_DIR_END 2    ///< a subdirectory has been walked
#define DIRMGR_EVENT_FILE 3       ///< an entry that is not a directory (symbolic links too)
#define DIRMGR_SLOT_NAME 1
#define DIRMGR_SLOT_PATH 2
#define DIRMGR_SLOT_IS_DIR 3
#define DIRMGR_SLOT_SIZE 4

/// Path and directory operations, all static.
class CDirMgr {
 public:
  // ---- paths ----------------------------------------------------------------------
  /// Empties out, then writes the selected parts (out's offset after them). 0 (out empty)
  /// when the path is empty or longer than FILEBASE_LINE_BUF_SIZE characters.
  static int GetFileName(CMem *path, CFileBase *out, uint32_t parts);
  static int GetFileName(const char *path, CFileBase *out, uint32_t parts);
  static int GetFileNameW(CMem *path, CFileBase *out, uint32_t parts);  ///< 4-byte units
  /// Rewrites path as dir joined with path, "." and ".." resolved, platform separators, no
  /// trailing separator; the root is the empty text. The offset ends after the new text.
  /// 0, path unchanged, when the path takes no byte of the result (a read-only text, which
  /// reports that once); 0 as well when it takes only part of it, which it then keeps.
  static int ToAbsPath(CMem *dir, CFileBase *path);
  static int ToAbsPath(const char *dir, CFileBase *path);
  static int ToAbsPath(CFileBase *path);  ///< against the working directory unless absolute
  static int ToAbsPathW(CMem *dir, CFileBase *path);
  static int ToAbsPathW(CFileBase *path);  ///< an absolute wide path is left as it is
  static int IsAbsPath(CFileBase *path);   ///< a drive colon at 1, or a separator at 0
  static int IsAbsPath(const char *path);
  static bool IsPathSplitor(char ch);
  static char GetPathSplitor();
  static wchar_t GetPathSplitorW();
  /// Every separator among the first StrLen() bytes becomes the platform separator; the
  /// offset is kept.
  static int StdPathSplitor(CMem *path);
  /// The working directory into dir's own writable block, size set to its length and the
  /// offset to 0. 0 (size unchanged) when it does not fit or cannot be read.
  static int GetCurDir(CMem *dir);
  static int GetCurDirW(CMem *dir);  ///< 1 even when nothing was obtained

  // ---- the file system ------------------------------------------------------------
  static int IsDirExist(CMem *dir);  ///< the empty path is the root
  static int IsDirExistW(CMem *dir);
  static int IsFileExist(CMem *file);  ///< opens for reading: a readable directory is 1 too
  static int64_t GetFileSize(CMem *filename);  ///< 0 when it cannot be opened
  /// One directory; 0 when it exists or the parent is missing.
  static int CreateDir(CMem *dir);
  /// Every missing directory along the path, taken from the root (a relative path too); what
  /// was made stays when a later step fails. The path's split set becomes ":\\/".
  static int CreateDirSuper(CMem *dir);
  static int CreateFilePath(CMem *fullname);  ///< the directories a file name needs
  static int DeleteFile(CMem *filename);
  static int DeleteDir(CMem *dir);  ///< only an empty directory
  static int DeleteDir(const char *dir);
  /// Walks a directory, reporting every entry but "." and ".." in the order the system lists
  /// them (slots and events: DIRMGR_EVENT_DIR_BEGIN). An absolute path is walked as it is
  /// written; a relative one is resolved once, against the working directory at the call,
  /// as ToAbsPath(CFileBase *) resolves it, so the walk reports what the absolute form
  /// does. Subdirectories get DIR_BEGIN and DIR_END around their contents (which are walked
  /// only when recursive), both with the subdirectory's own slots, whatever the closure
  /// wrote into them in between. Symbolic links are never followed. The working directory
  /// is the listed directory while the closure runs and is restored on return, by handle,
  /// so also when a directory on the way was renamed or cannot be reached by its path. 0
  /// when the directory cannot be entered or listed ("open dir '%s' fail." with the path
  /// walked), or its listing breaks off ("read dir '%s' fail."); a subdirectory's failure
  /// is logged and the walk goes on.
  static int SearchDir(CMem *dir, bool recursive, CClosure *closure);
  static int SearchDir(const char *dir, bool recursive, CClosure *closure);
  /// Writes the whole stream to the file, creating its directories first; data's offset
  /// ends at its end. 0 when a directory cannot be made, the file cannot be opened or not
  /// every byte could be stored (a full disk).
  static int SaveFileSuper(CMem *fullname, CFileBase *data);
  /// Copies a file, creating the destination's directories first (they stay on failure).
  /// 0 when both name the same file (by any name or link), a directory cannot be made,
  /// either file cannot be opened (a soft assertion for all but the destination) or not
  /// every byte could be stored.
  static int CopyFileSuper(CMem *from, CMem *to);
};

#endif
