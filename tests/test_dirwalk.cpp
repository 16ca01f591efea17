// Directory walks change the process's working directory, so they live in a program of
// their own; every test puts the working directory back.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/dirmgr.h"
#include "stream_factories.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace {

// A path in a CMem of its own (a CMem made from a text only borrows it).
std::unique_ptr<CMem> Owned(const std::string &text) {
  // The block is just as long as the text. That serves calls that read the path, and ToAbsPath
  // only where the result is no longer than the input, as "x/./y" (5 bytes) becoming "/x/y" (4).
  std::unique_ptr<CMem> m(new CMem());
  m->Malloc(static_cast<int>(text.size()));
  m->Write(text.data(), static_cast<int>(text.size()));
  return m;
}

// The strings are copies because the slots hold bare pointers, whose targets need not outlive the
// callback. The codes seen in the tests are 1 for a directory about to be listed, 2 for the same
// directory afterwards and 3 for a file.
struct Event {
  int code;
  std::string name, path;
  int is_dir;
  int64_t size;
  std::string cwd;  // the working directory while the closure ran
};

// Slot of the recording closure that holds the event list (the walk leaves it alone).
const int kEventsSlot = 6;

int Record(CClosure *c) {
  auto *events = static_cast<std::vector<Event> *>(c->GetParamPointer(kEventsSlot));
  // Slots 0 to 4 hold the event code, name, path, directory flag and size. Cwd() has to be called
  // here, since the walk moves on as soon as the callback returns.
  events->push_back({c->GetParamInt(0), static_cast<const char *>(c->GetParamPointer(1)),
                     static_cast<const char *>(c->GetParamPointer(2)), c->GetParamInt(3),
                     c->GetParamInt64(4), Cwd()});
  return 0;
}

// Records the event, then, at a directory's first event, overwrites the entry's slots as a
// callback may: the walk must report the directory again at its second event.
int RecordAndClobber(CClosure *c) {
  // Recording comes first, so the list keeps the walk's own values and the second event can be
  // compared with them.
  Record(c);
  if (c->GetParamInt(0) == DIRMGR_EVENT_DIR_BEGIN) {
    // Static, because the slot keeps only the pointer and may be read after this function has
    // returned.
    static char other[] = "other";
    c->SetParamPointer(DIRMGR_SLOT_NAME, other);
    c->SetParamPointer(DIRMGR_SLOT_PATH, other);
    c->SetParamInt(DIRMGR_SLOT_IS_DIR, -1);
    c->SetParamInt64(DIRMGR_SLOT_SIZE, -1);
  }
  return 0;
}

// Renames a directory at the first event for the path trigger: from then on the paths of
// the directories being walked lead nowhere.
struct RenameAt {
  // The trigger is compared with the full path of an event; from and to go to rename as they are.
  std::string trigger, from, to;
  size_t event = 0;  // the index of that event, once it came
  bool done = false;
};
const int kRenameSlot = 7;

int RecordAndRename(CClosure *c) {
  Record(c);
  auto *r = static_cast<RenameAt *>(c->GetParamPointer(kRenameSlot));
  // The comparison is by text, since one side is a std::string. The done flag is needed because a
  // directory's path comes twice, at its opening and its closing event, and a second rename would
  // fail.
  if (!r->done && static_cast<const char *>(c->GetParamPointer(DIRMGR_SLOT_PATH)) == r->trigger) {
    r->done = true;
    // Record has just appended this event, so the last index is its own. Calling Record later
    // would make this one too low.
    r->event = static_cast<std::vector<Event> *>(c->GetParamPointer(kEventsSlot))->size() - 1;
    EXPECT_EQ(rename(r->from.c_str(), r->to.c_str()), 0);
  }
  return 0;
}

// Drops root's rights while alive, so that permission bits apply as to anyone else.
class Unprivileged {
 public:
  Unprivileged() : was_root_(geteuid() == 0) {
    // For a user other than root nothing is done, as the permission bits apply already.
    if (was_root_) {
      // Only the effective user changes. The real user stays root, which is what allows the
      // destructor to switch back.
      EXPECT_EQ(seteuid(65534), 0);
    }
  }
  ~Unprivileged() {
    if (was_root_) {
      EXPECT_EQ(seteuid(0), 0);
    }
  }
  // A copy would give root's rights back when it died, while the first object was still meant to
  // hold them off.
  Unprivileged(const Unprivileged &) = delete;
  Unprivileged &operator=(const Unprivileged &) = delete;

 private:
  bool was_root_;
};

// The fixture ties one closure to one event list, and each walk appends to that list. A test that
// walks more than once must clear events_ in between, or its counts and indexes will cover both
// walks.
class DirWalk : public testing::Test {
 protected:
  // The temporary folder is opened to all, so that it can be reached without root's rights.
  DirWalk() : start_cwd_(Cwd()), closure_(Record) {
    // The closure holds the address of the vector itself, which stays valid when the list grows or
    // is cleared.
    closure_.SetParamPointer(kEventsSlot, &events_);
    EXPECT_EQ(chmod(tmp_.path().c_str(), 0755), 0);
  }
  ~DirWalk() override {
    // The destructor's body runs before the members are destroyed, so the process has left the
    // temporary folder by the time tmp_ goes.
    EXPECT_EQ(chdir(start_cwd_.c_str()), 0);
  }
  // root/a.txt, root/sub/b.txt, root/sub/deeper/c.txt and the empty root/empty.
  std::string MakeTree() {
    // The tests rely on the shape of this tree: three files of 3, 5 and 0 bytes and three
    // directories, 9 events in a recursive walk and 5 at one level.
    std::string root = tmp_ / "root";
    fs::create_directories(root + "/sub/deeper");
    fs::create_directories(root + "/empty");
    WriteBytesToPath(root + "/a.txt", "aaa");
    WriteBytesToPath(root + "/sub/b.txt", "bbbbb");
    WriteBytesToPath(root + "/sub/deeper/c.txt", "");
    return root;
  }
  int Walk(const std::string &dir, bool recursive) {
    return CDirMgr::SearchDir(dir.c_str(), recursive, &closure_);
  }
  // The pointer leads into events_ and is good only until the next walk adds to the list or the
  // list is cleared.
  const Event *Find(int code, const std::string &path) {
    for (const Event &e : events_)
      if (e.code == code && e.path == path) return &e;
    return nullptr;
  }
  // A missing event gives the size of the list, so one ASSERT_LT against that size checks that the
  // event exists before it is used as an index.
  size_t IndexOf(int code, const std::string &path) {
    for (size_t i = 0; i < events_.size(); i++)
      if (events_[i].code == code && events_[i].path == path) return i;
    return events_.size();
  }

  TempDir tmp_;
  std::string start_cwd_;
  std::vector<Event> events_;
  CClosure closure_;
};

TEST_F(DirWalk, RecursiveWalkBracketsEachDirectory) {
  std::string root = MakeTree();
  ASSERT_EQ(Walk(root, true), 1);
  EXPECT_EQ(Cwd(), start_cwd_);

  struct Want {
    const char *rel;
    bool dir;
    int64_t size;
  } wants[] = {{"a.txt", false, 3},   {"sub", true, -1},          {"sub/b.txt", false, 5},
               {"sub/deeper", true, -1}, {"sub/deeper/c.txt", false, 0}, {"empty", true, -1}};
  EXPECT_EQ(events_.size(), 9u);  // three files, two events for each of three directories
  for (const Want &w : wants) {
    SCOPED_TRACE(w.rel);
    std::string path = root + "/" + w.rel;
    // Callbacks run with the directory that contains the entry as working directory. For a
    // directory that holds at both of its events, so the walk must have come back up before the
    // closing one.
    std::string parent = fs::path(path).parent_path().string();
    if (!w.dir) {
      const Event *e = Find(3, path);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->name, fs::path(path).filename().string());
      EXPECT_EQ(e->is_dir, 0);
      EXPECT_EQ(e->size, w.size);
      EXPECT_EQ(e->cwd, parent);
      continue;
    }
    size_t begin = IndexOf(1, path), end = IndexOf(2, path);
    ASSERT_LT(begin, end);
    ASSERT_LT(end, events_.size());
    EXPECT_EQ(events_[begin].is_dir, 1);
    EXPECT_EQ(events_[end].is_dir, 1);
    EXPECT_EQ(events_[end].name, fs::path(path).filename().string());
    EXPECT_EQ(events_[begin].cwd, parent);
    EXPECT_EQ(events_[end].cwd, parent);
    // Exactly the directory's descendants are reported between its two events.
    for (size_t i = 0; i < events_.size(); i++) {
      // The separator added to the prefix keeps the directory's own two events out of the match,
      // and would keep out a neighbour whose name merely starts the same way.
      bool inside = events_[i].path.rfind(path + "/", 0) == 0;
      EXPECT_EQ(inside, i > begin && i < end) << events_[i].path;
    }
  }
}

TEST_F(DirWalk, NonRecursiveWalkListsOneLevel) {
  std::string root = MakeTree();
  ASSERT_EQ(Walk(root + "/", false), 1);  // a trailing separator is not doubled
  EXPECT_EQ(Cwd(), start_cwd_);
  // One file and two events for each of the two directories. "deeper" and its file lie a level
  // down and must not appear.
  EXPECT_EQ(events_.size(), 5u);
  ASSERT_NE(Find(3, root + "/a.txt"), nullptr);
  for (const char *dir : {"sub", "empty"}) {
    SCOPED_TRACE(dir);
    size_t begin = IndexOf(1, root + "/" + dir);
    ASSERT_LT(begin + 1, events_.size());
    // At one level the closing event follows the opening one at once, with nothing from inside in
    // between.
    EXPECT_EQ(events_[begin + 1].code, 2);
    EXPECT_EQ(events_[begin + 1].path, root + "/" + dir);
  }
  for (const Event &e : events_) EXPECT_EQ(e.cwd, root) << e.path;
}

TEST_F(DirWalk, FailedWalksLeaveTheWorkingDirectory) {
  std::string root = MakeTree();
  // Moving to a known directory lets the relative case be checked: "nothing" is reported with the
  // full path under the temporary folder, so it was made absolute before the opening failed. An
  // empty path is refused instead of being taken for the working directory.
  ASSERT_EQ(chdir(tmp_.path().c_str()), 0);
  struct Case {
    const char *name;
    std::string dir;
    std::string message;
  } cases[] = {
      {"missing", root + "/nothing", "open dir '" + root + "/nothing' fail.\r\n"},
      {"regular file", root + "/a.txt", "open dir '" + root + "/a.txt' fail.\r\n"},
      {"relative", "nothing", "open dir '" + tmp_.path() + "/nothing' fail.\r\n"},
      {"empty path", "", "assertion fail \"len > 0\"\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_EQ(Walk(c.dir, true), 0);
    EXPECT_NE(log.str().find(c.message), std::string::npos) << log.str();
    EXPECT_EQ(Cwd(), tmp_.path());
    EXPECT_TRUE(events_.empty());
  }
}

// One line per event, so that two walks compare as wholes.
std::vector<std::string> Lines(const std::vector<Event> &events) {
  std::vector<std::string> lines;
  for (const Event &e : events)
    lines.push_back(std::to_string(e.code) + " " + e.name + " " + e.path + " " +
                    std::to_string(e.is_dir) + " " + std::to_string(e.size) + " in " + e.cwd);
  return lines;
}

// The absolute walk supplies the expected lines, then the relative one must give the same, working
// directories included. The comparison includes order, which holds because the tree is not changed
// between the two walks.
TEST_F(DirWalk, RelativePathsWalkAsTheirAbsoluteForm) {
  const std::string root = MakeTree();
  fs::create_directories(tmp_ / "x/y/z");
  WriteBytesToPath(tmp_ / "x/y/f.txt", "ffff");
  WriteBytesToPath(tmp_ / "x/y/z/g.txt", "gg");
  struct Case {
    std::string rel, absolute;  // both walked from root
  } cases[] = {
      {".", root},
      {"../x/y", tmp_ / "x/y"},
      {"sub", root + "/sub"},
      {"sub/", root + "/sub/"},
  };
  for (const Case &c : cases) {
    for (bool recursive : {false, true}) {
      SCOPED_TRACE(c.rel + (recursive ? " recursive" : " one level"));
      // Both walks of a case start from root, on which the relative forms depend.
      ASSERT_EQ(chdir(root.c_str()), 0);
      events_.clear();
      ASSERT_EQ(Walk(c.absolute, recursive), 1);
      const std::vector<std::string> want = Lines(events_);
      events_.clear();
      EXPECT_EQ(Walk(c.rel, recursive), 1);
      EXPECT_EQ(Cwd(), root);
      // Two walks that found nothing would also compare equal; this rules that out.
      EXPECT_FALSE(want.empty());
      EXPECT_EQ(Lines(events_), want);
    }
  }
}

TEST_F(DirWalk, UnlistableDirectoryFailsAndRestores) {
  std::string locked = tmp_ / "locked";
  fs::create_directories(locked + "/inside");
  // Execute without read lets chdir succeed while opendir fails, so a walk that enters before it
  // lists must also find its way back.
  ASSERT_EQ(chmod(locked.c_str(), 0311), 0);  // may be entered, not listed
  ASSERT_EQ(chdir(tmp_.path().c_str()), 0);
  LogCapture log;
  int result;
  std::string cwd;
  {
    Unprivileged user;  // root would list it anyway
    // Results are only collected while the rights are dropped; the checks come after the
    // permissions are restored, so that the folder can be cleaned up whatever they find.
    result = Walk(locked, true);
    cwd = Cwd();
  }
  chmod(locked.c_str(), 0755);
  EXPECT_EQ(result, 0);
  EXPECT_NE(log.str().find("open dir '" + locked + "' fail."), std::string::npos) << log.str();
  EXPECT_EQ(cwd, tmp_.path());
  EXPECT_TRUE(events_.empty());
}

TEST_F(DirWalk, UnreadableSubdirectoryIsReportedAndSkipped) {
  std::string root = tmp_ / "root";
  fs::create_directories(root + "/locked/inside");
  fs::create_directories(root + "/closed/inside");
  WriteBytesToPath(root + "/a.txt", "a");
  ASSERT_EQ(chmod((root + "/locked").c_str(), 0311), 0);  // may be entered, not listed
  // Without any execute bit not even the owner can enter, so this directory fails at a different
  // step from the locked one.
  ASSERT_EQ(chmod((root + "/closed").c_str(), 0600), 0);  // may be listed, not entered
  LogCapture log;
  int result;
  {
    Unprivileged user;
    result = Walk(root, true);
  }
  chmod((root + "/locked").c_str(), 0755);
  chmod((root + "/closed").c_str(), 0755);
  // A failure below the starting directory does not fail the walk; the log message is what tells
  // of it.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Cwd(), start_cwd_);
  ASSERT_NE(Find(3, root + "/a.txt"), nullptr);
  // One file and two events for each of the two directories.
  EXPECT_EQ(events_.size(), 5u);  // nothing from inside either directory
  for (const char *dir : {"locked", "closed"}) {
    SCOPED_TRACE(dir);
    std::string path = root + "/" + dir;
    EXPECT_NE(log.str().find("open dir '" + path + "' fail."), std::string::npos) << log.str();
    size_t begin = IndexOf(1, path);
    ASSERT_LT(begin + 1, events_.size());
    EXPECT_EQ(events_[begin + 1].code, 2);
    EXPECT_EQ(events_[begin + 1].path, path);
    EXPECT_EQ(events_[begin + 1].cwd, root);  // back in the listed directory
  }
}

// In each case a path that the walk may want to return to stops existing while it runs. In the
// first the starting directory is renamed at root/a.txt, in the second the walked root is renamed
// at root/sub/b.txt, when the walk is one level down and still has to come up. Going back by a
// remembered path would fail in both.
TEST_F(DirWalk, RenamedDirectoriesAreReturnedTo) {
  std::string root = MakeTree();
  struct Case {
    const char *name;
    std::string start;  // made and entered before the walk
    RenameAt rename;
  } cases[] = {
      {"the starting directory", tmp_ / "start",
       {root + "/a.txt", tmp_ / "start", tmp_ / "start-moved"}},
      {"the walked directory", start_cwd_,
       {root + "/sub/b.txt", root, tmp_ / "root-moved"}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    // This does nothing for the second case, whose start is the directory the program already runs
    // in.
    fs::create_directories(c.start);
    ASSERT_EQ(chdir(c.start.c_str()), 0);
    events_.clear();
    closure_.SetFunc(RecordAndRename);
    // The callback writes done and event into the case itself, which is why the loop takes it by
    // non-const reference.
    closure_.SetParamPointer(kRenameSlot, &c.rename);
    LogCapture log;
    EXPECT_EQ(Walk(root, true), 1);
    ASSERT_TRUE(c.rename.done);
    // The working directory is tied to the directory, not to its path, so after a rename Cwd()
    // gives the new name.
    EXPECT_EQ(Cwd(), c.start == c.rename.from ? c.rename.to : c.start);
    // After the rename, the entries of a renamed walked directory are reported from where
    // it went.
    for (size_t i = c.rename.event + 1; i < events_.size(); i++) {
      const Event &e = events_[i];
      // What is left are files and closing events directly under root. The path in an event is
      // still the one the walk began with; only the working directory shows the new place.
      if (fs::path(e.path).parent_path() != root || e.code == DIRMGR_EVENT_DIR_BEGIN) continue;
      SCOPED_TRACE(e.path);
      EXPECT_EQ(e.cwd, root == c.rename.from ? c.rename.to : root);
    }
    // Undoing the rename gives the next case the tree at its old path, and leaves the starting
    // directory where its own path says.
    ASSERT_EQ(rename(c.rename.to.c_str(), c.rename.from.c_str()), 0);
  }
}

// The process already stands in the directory when its parent is closed to it, so staying there
// works but reaching it by path does not. The walk must return without following that path. The
// obstacle exists only when the tests run as root, since otherwise the user owns the closed parent
// and can still pass.
TEST_F(DirWalk, StartInsideADirectoryOthersCannotSearch) {
  std::string start = tmp_ / "private/start";
  fs::create_directories(start);
  ASSERT_EQ(chmod((tmp_ / "private").c_str(), 0700), 0);
  ASSERT_EQ(chdir(start.c_str()), 0);
  std::string root = MakeTree();
  int result;
  std::string cwd;
  {
    Unprivileged user;  // the starting directory's path cannot be followed any more
    result = Walk(root, true);
    cwd = Cwd();
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(cwd, start);
  // All of the tree, the same 9 events as in an ordinary recursive walk.
  EXPECT_EQ(events_.size(), 9u);
}

// Stand-ins for the system that refuse to open, or to read on, one directory.
std::string g_unopenable, g_unreadable;
crt_sys_opendir_fn g_opendir = nullptr;
crt_sys_readdir_fn g_readdir = nullptr;

DIR *OpendirRefusing(const char *path) {
  // The match is by text, so it takes effect only if the walk opens a directory by its full path.
  // While the name is empty no real directory matches.
  if (path == g_unopenable) {
    errno = EACCES;
    return nullptr;
  }
  return g_opendir(path);
}

// The walk lists the working directory.
struct dirent64 *ReaddirRefusing(DIR *dir) {
  if (Cwd() == g_unreadable) {
    // readdir also returns null at the normal end of a listing. Only errno tells a failure from
    // the end, so without this line the walk would see an empty directory.
    errno = EIO;
    return nullptr;
  }
  return g_readdir(dir);
}

TEST_F(DirWalk, FailedListingsAreReportedAndTheWorkingDirectoryRestored) {
  std::string root = MakeTree();
  SystemCallSwap<crt_sys_opendir_fn> open_swap("opendir", OpendirRefusing);
  SystemCallSwap<crt_sys_readdir_fn> read_swap("readdir", ReaddirRefusing);
  g_opendir = open_swap.previous();
  g_readdir = read_swap.previous();
  struct Case {
    bool open;  // the directory cannot be opened, else its listing breaks off
    std::string dir;
  } cases[] = {{true, root + "/sub"}, {true, root}, {false, root + "/sub"}, {false, root}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.open ? "opening " : "reading ") + c.dir);
    (c.open ? g_unopenable : g_unreadable) = c.dir;
    events_.clear();
    LogCapture log;
    int result = Walk(root, true);
    // The refusals end before the checks, so nothing that follows meets them.
    g_unopenable.clear();
    g_unreadable.clear();
    EXPECT_EQ(Cwd(), start_cwd_);
    std::string message = (c.open ? "open dir '" : "read dir '") + c.dir + "' fail.";
    EXPECT_NE(log.str().find(message), std::string::npos) << log.str();
    // Nothing from inside the failed directory may be reported. Its own two events are not
    // matched, as their path lacks the added separator.
    for (const Event &e : events_) EXPECT_NE(e.path.rfind(c.dir + "/", 0), 0u) << e.path;
    // The starting directory is the one whose failure fails the whole walk, and no event is
    // reported for it.
    if (c.dir == root) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(events_.empty());
      continue;
    }
    // A subdirectory that fails is still reported, and the walk goes on beside it.
    EXPECT_EQ(result, 1);
    EXPECT_LT(IndexOf(1, c.dir), IndexOf(2, c.dir));
    EXPECT_LT(IndexOf(2, c.dir), events_.size());
    EXPECT_NE(Find(3, root + "/a.txt"), nullptr);
    EXPECT_NE(Find(2, root + "/empty"), nullptr);
  }
}

TEST_F(DirWalk, ClosingEventReportsTheDirectoryAgain) {
  std::string root = MakeTree();
  closure_.SetFunc(RecordAndClobber);
  for (bool recursive : {false, true}) {
    SCOPED_TRACE(recursive);
    events_.clear();
    ASSERT_EQ(Walk(root, recursive), 1);
    // Counting the closing events matters because the checks in the loop would pass unnoticed if
    // there were none.
    int closed = 0;
    for (size_t i = 0; i < events_.size(); i++) {
      if (events_[i].code != 2) continue;
      closed++;
      SCOPED_TRACE(events_[i].path);
      // The opening event was recorded before the slots were overwritten, so it holds the true
      // name and size to compare with. Had the walk reused the slots, the closing event would show
      // "other" and -1.
      size_t begin = IndexOf(1, events_[i].path);
      ASSERT_LT(begin, i);
      EXPECT_EQ(events_[i].name, events_[begin].name);
      EXPECT_EQ(events_[i].is_dir, 1);
      EXPECT_EQ(events_[i].size, events_[begin].size);
    }
    EXPECT_EQ(closed, recursive ? 3 : 2);
  }
}

// Records the event, then reads the entry's slots with getters of another kind, and
// answers as if to stop the walk.
int RecordAndMisread(CClosure *c) {
  Record(c);
  // Name and path are stored as plain pointers and the size as a 64-bit number. A getter of
  // another kind gives null or 0 and logs an assertion instead of converting, so callbacks must
  // read them with GetParamPointer and GetParamInt64.
  EXPECT_EQ(c->GetParamString(DIRMGR_SLOT_NAME), nullptr);
  EXPECT_EQ(c->GetParamString(DIRMGR_SLOT_PATH), nullptr);
  EXPECT_EQ(c->GetParamInt(DIRMGR_SLOT_SIZE), 0);
  return 1;
}

TEST_F(DirWalk, SlotsAreReadByTheirKindAndTheAnswerIsIgnored) {
  std::string root = MakeTree();
  closure_.SetFunc(RecordAndMisread);
  LogCapture log;
  ASSERT_EQ(Walk(root, true), 1);
  EXPECT_EQ(events_.size(), 9u);  // every entry, whatever the closure answered
  EXPECT_TRUE(log.HasAssertion("m_Types[index] == PARAM_TYPE_STRING")) << log.str();
  EXPECT_TRUE(log.HasAssertion("m_Types[index] == PARAM_TYPE_INT")) << log.str();
}

TEST_F(DirWalk, SymbolicLinksAreNotFollowed) {
  std::string root = MakeTree();
  // Both links lead back to a directory above themselves, so a walk that followed them would go
  // round in circles.
  fs::create_directory_symlink("..", root + "/sub/up");
  fs::create_directory_symlink(root, root + "/self");
  ASSERT_EQ(Walk(root, true), 1);
  EXPECT_EQ(Cwd(), start_cwd_);
  // Each is a file of the link's own size: the length of the path it holds.
  const struct {
    const char *link;
    size_t size;
  } links[] = {{"/sub/up", 2}, {"/self", root.size()}};
  for (const auto &l : links) {
    SCOPED_TRACE(l.link);
    const Event *e = Find(3, root + l.link);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->is_dir, 0);
    EXPECT_EQ(e->size, static_cast<int64_t>(l.size));
  }
  // The tree's 9 events and one for each link. A link to a directory is reported as a file,
  // without an opening and a closing event.
  EXPECT_EQ(events_.size(), 11u);
  for (const Event &e : events_) {
    EXPECT_EQ(e.path.find("/up/"), std::string::npos) << e.path;
    EXPECT_EQ(e.path.find("/self/"), std::string::npos) << e.path;
  }
}

// A chain of levels nested directories all called name, under root. Built and removed by
// relative steps, since the whole path may be too long for one system call.
class DirChain {
 public:
  DirChain(const std::string &root, const std::string &name, int levels, const std::string &back)
      : root_(root), name_(name), levels_(levels), back_(back) {
    fs::create_directory(root_);
    // ok_ records whether the whole chain was built and the process came back. A constructor
    // cannot return a result, so the tests ask ok() before they use the chain.
    ok_ = chdir(root_.c_str()) == 0;
    for (int i = 0; ok_ && i < levels_; i++)
      ok_ = mkdir(name_.c_str(), 0755) == 0 && chdir(name_.c_str()) == 0;
    // chdir stands first so that it runs even when the building failed; the other way round, &&
    // would skip it and leave the process inside the chain.
    ok_ = chdir(back_.c_str()) == 0 && ok_;
  }
  ~DirChain() {
    if (chdir(root_.c_str()) != 0) return;
    // One step fewer than there are levels, to stand in the parent of the deepest directory. With
    // 3 levels: two steps down, then rmdir and ".." three times. The last ".." leaves root as
    // well, which is itself not removed here.
    for (int i = 0; i < levels_ - 1; i++)
      if (chdir(name_.c_str()) != 0) break;
    for (int i = 0; i < levels_; i++)
      if (rmdir(name_.c_str()) != 0 || chdir("..") != 0) break;
    EXPECT_EQ(chdir(back_.c_str()), 0);
  }
  bool ok() const { return ok_; }

 private:
  std::string root_, name_;
  int levels_;
  std::string back_;
  bool ok_ = false;
};

TEST_F(DirWalk, EntriesWhosePathWouldBeCutAreSkipped) {
  // 200-byte names until the full path passes the 4096-byte buffers.
  const int levels = FILEBASE_LINE_BUF_SIZE / 201 + 2;
  const std::string name(200, 'd');
  DirChain chain(tmp_ / "deep", name, levels, start_cwd_);
  ASSERT_TRUE(chain.ok());
  LogCapture log;
  // Skipping an entry that is too long does not count as a failure; the log is the place where it
  // shows.
  EXPECT_EQ(Walk(tmp_ / "deep", true), 1);
  EXPECT_EQ(Cwd(), start_cwd_);
  EXPECT_NE(log.str().find("too long"), std::string::npos);
  ASSERT_FALSE(events_.empty());
  size_t deepest = 0;
  for (const Event &e : events_) {
    EXPECT_LT(e.path.size(), static_cast<size_t>(FILEBASE_LINE_BUF_SIZE));
    deepest = std::max(deepest, e.path.size());
  }
  // This rules out a walk that gives up early: the deepest path must lie within one 201-byte step
  // of the limit.
  EXPECT_GT(deepest, static_cast<size_t>(FILEBASE_LINE_BUF_SIZE - 201));
  EXPECT_EQ(events_.size() % 2, 0u);  // every reported directory is closed again

  // From a working directory too long to be saved, no walk starts: it could not go back.
  ASSERT_EQ(chdir((tmp_ / "deep").c_str()), 0);
  // Done one name at a time, because a single path of this length would be refused by the system.
  for (int i = 0; i < levels; i++) ASSERT_EQ(chdir(name.c_str()), 0);
  const std::string long_cwd = Cwd();
  ASSERT_GT(long_cwd.size(), static_cast<size_t>(FILEBASE_LINE_BUF_SIZE));
  events_.clear();
  log.clear();
  EXPECT_EQ(Walk(tmp_.path(), true), 0);
  EXPECT_TRUE(log.HasAssertion("p")) << log.str();
  // A refused walk must not have moved, since it has no saved path to come back by.
  EXPECT_EQ(Cwd(), long_cwd);
  EXPECT_TRUE(events_.empty());
  // A relative path is then resolved against the root.
  log.clear();
  std::unique_ptr<CMem> rel = Owned("x/./y");
  EXPECT_EQ(CDirMgr::ToAbsPath(rel.get()), 1);
  EXPECT_TRUE(log.HasAssertion("p")) << log.str();
  EXPECT_EQ(StreamBytes(rel.get()), "/x/y");
  ASSERT_EQ(chdir(start_cwd_.c_str()), 0);
}

TEST_F(DirWalk, DeepTreeIsWalkedToTheBottom) {
  // One-byte names: about as deep as a path within the buffers can go.
  const int levels = (FILEBASE_LINE_BUF_SIZE - static_cast<int>(tmp_.path().size()) - 8) / 2;
  DirChain chain(tmp_ / "chain", "d", levels, start_cwd_);
  ASSERT_TRUE(chain.ok());
  EXPECT_EQ(Walk(tmp_ / "chain", true), 1);
  EXPECT_EQ(Cwd(), start_cwd_);
  ASSERT_EQ(events_.size(), 2u * static_cast<size_t>(levels));
  // Every directory but the last holds exactly one other, so all the opening events come first and
  // then all the closing ones, deepest first. The first half ends with the bottom directory and
  // the second half begins with it.
  const Event &bottom = events_[static_cast<size_t>(levels) - 1];  // the last opening event
  EXPECT_EQ(bottom.code, 1);
  EXPECT_EQ(bottom.path.size(), (tmp_ / "chain").size() + 2 * static_cast<size_t>(levels));
  EXPECT_EQ(events_[static_cast<size_t>(levels)].code, 2);
  EXPECT_EQ(events_[static_cast<size_t>(levels)].path, bottom.path);
}

// IsFileExist answers 1 for a directory too, so it means that something is there. The empty path
// is a directory but not a file. Size 0 is given both for an empty file and for a missing one, so
// GetFileSize alone cannot tell them apart.
TEST_F(DirWalk, ExistenceAndSize) {
  std::string root = MakeTree();
  WriteBytesToPath(root + "/ten", "0123456789");
  struct Case {
    std::string path;
    int dir, file;
    int64_t size;  // -1: not checked
  } cases[] = {
      {root, 1, 1, -1},          {root + "/ten", 0, 1, 10}, {root + "/sub/deeper/c.txt", 0, 1, 0},
      {root + "/missing", 0, 0, 0}, {"", 1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    CMem path(c.path.c_str());
    EXPECT_EQ(CDirMgr::IsDirExist(&path), c.dir);
    EXPECT_EQ(CDirMgr::IsFileExist(&path), c.file);
    // The size of a directory depends on the file system, so it is left unchecked.
    if (c.size >= 0) {
      EXPECT_EQ(CDirMgr::GetFileSize(&path), c.size);
    }
    LogCapture log;
    EXPECT_EQ(CDirMgr::IsDirExistW(&path), 0);  // no wide directory calls here
    EXPECT_TRUE(log.HasAssertion("0"));
  }
}

TEST(DirMgrFileOps, NullArgumentsAreRefused) {
  // A directory that exists, so that in the calls with one null argument the other one gives no
  // reason to fail.
  CMem path("/tmp");
  CClosure closure;
  struct Case {
    const char *text;
    // The wide return type takes the int results and the 64-bit GetFileSize alike.
    std::function<int64_t()> call;
  } cases[] = {
      {"dir", [] { return CDirMgr::IsDirExist(nullptr); }},
      {"dir", [] { return CDirMgr::IsDirExistW(nullptr); }},
      {"file", [] { return CDirMgr::IsFileExist(nullptr); }},
      {"filename", [] { return CDirMgr::GetFileSize(nullptr); }},
      {"dir", [] { return CDirMgr::CreateDir(nullptr); }},
      {"dir", [] { return CDirMgr::CreateDirSuper(nullptr); }},
      {"fullname", [] { return CDirMgr::CreateFilePath(nullptr); }},
      {"filename", [] { return CDirMgr::DeleteFile(nullptr); }},
      {"dir", [] { return CDirMgr::DeleteDir(static_cast<CMem *>(nullptr)); }},
      {"dir", [] { return CDirMgr::DeleteDir(static_cast<const char *>(nullptr)); }},
      {"dir", [&] { return CDirMgr::SearchDir(static_cast<CMem *>(nullptr), true, &closure); }},
      {"dir",
       [&] { return CDirMgr::SearchDir(static_cast<const char *>(nullptr), true, &closure); }},
      {"closure", [&] { return CDirMgr::SearchDir(&path, true, nullptr); }},
      {"fullname && data", [&] { return CDirMgr::SaveFileSuper(nullptr, &path); }},
      {"fullname && data", [&] { return CDirMgr::SaveFileSuper(&path, nullptr); }},
      {"from && to", [&] { return CDirMgr::CopyFileSuper(nullptr, &path); }},
      {"from && to", [&] { return CDirMgr::CopyFileSuper(&path, nullptr); }},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    SCOPED_TRACE(testing::Message() << "case " << i << " " << cases[i].text);
    LogCapture log;
    EXPECT_EQ(cases[i].call(), 0);
    EXPECT_TRUE(log.HasAssertion(cases[i].text)) << log.str();
  }
}

TEST_F(DirWalk, CreateDirectories) {
  std::string base = tmp_.path();
  std::unique_ptr<CMem> one = Owned(base + "/one");
  EXPECT_EQ(CDirMgr::CreateDir(one.get()), 1);
  EXPECT_EQ(CDirMgr::CreateDir(one.get()), 0);  // exists
  std::unique_ptr<CMem> orphan = Owned(base + "/no/parent");
  // CreateDir makes one level and needs its parent to exist. CreateDirSuper below makes the
  // missing parents as well, and also counts a directory that is already there as success.
  EXPECT_EQ(CDirMgr::CreateDir(orphan.get()), 0);

  struct Case {
    std::string path;
    std::string made;  // checked to be a directory afterwards
  } cases[] = {
      {base + "/x/y/z", base + "/x/y/z"},
      {base + "/x/y/z", base + "/x/y/z"},  // again: nothing to do
      {base + "\\back\\slash/mixed", base + "/back/slash/mixed"},
      {"", "/"},
      {"/", "/"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    // Made from a text, so the path is a read-only view: the call has to handle mixed separators
    // without rewriting them in place.
    std::unique_ptr<CMem> path(new CMem(c.path.c_str()));
    LogCapture log;
    EXPECT_EQ(CDirMgr::CreateDirSuper(path.get()), 1);
    EXPECT_EQ(log.str(), "");
    EXPECT_TRUE(fs::is_directory(c.made));
    // The call parses the caller's own object and leaves it at its end, with its separator set to
    // colon, backslash and slash. Code that goes on to read the same path must rewind it first.
    EXPECT_EQ(path->GetOffset(), path->GetSize());  // read to its end
    EXPECT_STREQ(path->sp_chars, ":\\/");
  }

  WriteBytesToPath(base + "/plain", "x");
  LogCapture log;
  std::unique_ptr<CMem> through = Owned(base + "/plain/sub/dir");
  // A regular file stands in the middle of the path, so the level below it cannot be made. The
  // file must come through unchanged.
  EXPECT_EQ(CDirMgr::CreateDirSuper(through.get()), 0);
  EXPECT_TRUE(log.HasAssertion("CreateDir(&path)")) << log.str();
  EXPECT_TRUE(fs::is_regular_file(base + "/plain"));

  log.clear();
  std::string too_long = base;
  while (too_long.size() < FILEBASE_LINE_BUF_SIZE) too_long += "/" + std::string(100, 'L');
  CMem long_path(too_long.c_str());
  EXPECT_EQ(CDirMgr::CreateDirSuper(&long_path), 0);
  EXPECT_TRUE(log.HasAssertion("prefix.GetSize() < 4096")) << log.str();
}

int g_mkdirs_left = 0;
crt_sys_mkdir_fn g_mkdir = nullptr;

// A system that makes g_mkdirs_left more directories, then finds no room for another.
int MkdirUntilFull(const char *path, mode_t mode) {
  // The count is tested before it is lowered: with 1 left the first call passes and the second
  // fails.
  if (g_mkdirs_left-- <= 0) {
    errno = ENOSPC;
    return -1;
  }
  return g_mkdir(path, mode);
}

TEST_F(DirWalk, CreateDirSuperReportsAFailureMidway) {
  std::unique_ptr<CMem> path = Owned(tmp_ / "a/b/c");
  SystemCallSwap<crt_sys_mkdir_fn> swap("mkdir", MkdirUntilFull);
  g_mkdir = swap.previous();
  // The one directory allowed must go to "a". That works only if the levels that exist already are
  // not passed to mkdir again.
  g_mkdirs_left = 1;
  LogCapture log;
  EXPECT_EQ(CDirMgr::CreateDirSuper(path.get()), 0);
  EXPECT_TRUE(log.HasAssertion("CreateDir(&path)")) << log.str();
  EXPECT_TRUE(fs::is_directory(tmp_ / "a"));  // what was made stays
  EXPECT_FALSE(fs::exists(tmp_ / "a/b"));
  // Once there is room again, the rest of the path is made.
  g_mkdirs_left = 2;
  log.clear();
  // The allowance is now 2, just enough for "b" and "c", so the "a" left from the first attempt
  // must be accepted as it is.
  EXPECT_EQ(CDirMgr::CreateDirSuper(path.get()), 1);
  EXPECT_EQ(log.str(), "");
  EXPECT_TRUE(fs::is_directory(tmp_ / "a/b/c"));
}

TEST_F(DirWalk, CreateFilePathOfABareNameMakesNothing) {
  // An empty working directory makes anything created for the bare name visible. For a nested name
  // the directories are made but the file itself is not.
  ASSERT_EQ(chdir(tmp_.path().c_str()), 0);
  CMem bare("file.txt");
  EXPECT_EQ(CDirMgr::CreateFilePath(&bare), 1);
  EXPECT_TRUE(fs::is_empty(tmp_.path()));
  std::unique_ptr<CMem> nested = Owned(tmp_ / "p/q/file.txt");
  EXPECT_EQ(CDirMgr::CreateFilePath(nested.get()), 1);
  EXPECT_TRUE(fs::is_directory(tmp_ / "p/q"));
  EXPECT_FALSE(fs::exists(tmp_ / "p/q/file.txt"));
}

TEST_F(DirWalk, SaveFileSuperFromEveryStream) {
  for (const StreamFactory &f : StreamFactories()) {
    SCOPED_TRACE(f.name);
    std::string target = tmp_ / (std::string("new/") + f.name + "/dir/f.bin");
    // The literal is split because "\0" followed by 5 and 6 would be read as one octal character.
    // The length is given since the text would otherwise end at the zero byte.
    MadeStream data = f.make(std::string("0123\0" "56789", 10));
    // The position is moved off the start to show that the whole content is saved, not just what
    // follows the position.
    data->Seek(7);
    std::unique_ptr<CMem> name = Owned(target);
    EXPECT_EQ(CDirMgr::SaveFileSuper(name.get(), data.get()), 1);
    EXPECT_EQ(ReadBytesFromPath(target), std::string("0123\0" "56789", 10));
  }
  CMem into_dir(tmp_.path().c_str());
  CMem data("abc");
  EXPECT_EQ(CDirMgr::SaveFileSuper(&into_dir, &data), 0);  // a directory cannot be written
}

TEST_F(DirWalk, CopyFileSuper) {
  std::string src = tmp_ / "src.bin";
  std::string payload(100000, '\0');
  // The factor is odd, so the pattern runs through all 256 byte values, zero included, and a copy
  // that treated the data as text would differ.
  for (size_t i = 0; i < payload.size(); i++) payload[i] = static_cast<char>(i * 7);
  WriteBytesToPath(src, payload);
  CMem from(src.c_str());
  std::unique_ptr<CMem> to = Owned(tmp_ / "a/b/copy.bin");
  EXPECT_EQ(CDirMgr::CopyFileSuper(&from, to.get()), 1);
  EXPECT_EQ(ReadBytesFromPath(tmp_ / "a/b/copy.bin"), payload);

  fs::create_directory(tmp_ / "ro");
  ASSERT_EQ(chmod((tmp_ / "ro").c_str(), 0555), 0);
  fs::create_symlink(src, tmp_ / "link.bin");
  struct Case {
    const char *name;
    std::string from, to, assertion;
    bool unprivileged = false;  // root writes into any directory
  } cases[] = {
      {"missing source", tmp_ / "none", tmp_ / "m/n/out", "file.OpenFile(from->CStr(),\"rb\")"},
      {"onto itself", src, src, "from != to"},
      {"onto itself by another name", src, tmp_ / "./src.bin", "from != to"},
      {"onto itself through a link", src, tmp_ / "link.bin", "from != to"},
      {"under a file", src, src + "/inside", "CreateFilePath(to)"},
      {"onto a directory", src, tmp_ / "a", ""},
      {"into a read-only directory", src, tmp_ / "ro/out", "", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CMem f(c.from.c_str()), t(c.to.c_str());
    LogCapture log;
    // Rights are dropped for the one case that needs it and return at the end of each round,
    // before the next case begins.
    std::unique_ptr<Unprivileged> user(c.unprivileged ? new Unprivileged : nullptr);
    EXPECT_EQ(CDirMgr::CopyFileSuper(&f, &t), 0);
    if (!c.assertion.empty()) {
      EXPECT_TRUE(log.HasAssertion(c.assertion)) << log.str();
    }
    // The source must survive every failure. When it is copied onto itself, opening the target for
    // writing would empty it before a byte had been read.
    EXPECT_EQ(ReadBytesFromPath(src), payload);
  }
  EXPECT_TRUE(fs::is_directory(tmp_ / "m/n"));  // made before the source was found missing
  EXPECT_FALSE(fs::exists(tmp_ / "m/n/out"));
  EXPECT_FALSE(fs::exists(tmp_ / "ro/out"));
}

// A disk that fills while the file is written: saving and copying report the failure,
// unless every byte found room.
TEST_F(DirWalk, FullDiskFailsSaveAndCopy) {
  const std::string payload = PatternBytes(100000);
  const std::string src = tmp_ / "src.bin";
  WriteBytesToPath(src, payload);
  CMem from(src.c_str());
  const int64_t size = static_cast<int64_t>(payload.size());
  // The values surround the edge: no room, a single byte, a cut in the middle, one byte short, and
  // an exact fit, which must count as success.
  for (int64_t room : {int64_t{0}, int64_t{1}, int64_t{40000}, size - 1, size}) {
    SCOPED_TRACE(room);
    const int expected = room == size ? 1 : 0;
    std::unique_ptr<CMem> data = MemWith(payload);
    std::unique_ptr<CMem> saved = Owned(tmp_ / "saved/f.bin");
    std::unique_ptr<CMem> copied = Owned(tmp_ / "copied/f.bin");
    {
      // Each call has a simulated disk of its own, so saving does not use up the room for copying,
      // and it is gone before the files are read back.
      DiskFull disk(room);
      EXPECT_EQ(CDirMgr::SaveFileSuper(saved.get(), data.get()), expected);
    }
    {
      DiskFull disk(room);
      EXPECT_EQ(CDirMgr::CopyFileSuper(&from, copied.get()), expected);
    }
    // The bytes that fit stay on disk after a failure; the partial file is not removed, so a
    // caller has to go by the result and not by the file being there.
    const std::string stored = payload.substr(0, static_cast<size_t>(room));
    EXPECT_TRUE(ReadBytesFromPath(tmp_ / "saved/f.bin") == stored);
    EXPECT_TRUE(ReadBytesFromPath(tmp_ / "copied/f.bin") == stored);
  }
}

TEST_F(DirWalk, Deletes) {
  std::string root = MakeTree();
  std::unique_ptr<CMem> sub = Owned(root + "/sub");
  // A directory with entries is refused and its contents kept, so callers must empty it first.
  EXPECT_EQ(CDirMgr::DeleteDir(sub.get()), 0);  // not empty
  EXPECT_TRUE(fs::exists(root + "/sub/b.txt"));
  std::unique_ptr<CMem> file = Owned(root + "/a.txt");
  EXPECT_EQ(CDirMgr::DeleteFile(file.get()), 1);
  EXPECT_FALSE(fs::exists(root + "/a.txt"));
  // Deleting a file that is already gone is a failure, not a success with nothing to do.
  EXPECT_EQ(CDirMgr::DeleteFile(file.get()), 0);
  EXPECT_EQ(CDirMgr::DeleteDir((root + "/empty").c_str()), 1);
  EXPECT_FALSE(fs::exists(root + "/empty"));
}

}  // namespace
