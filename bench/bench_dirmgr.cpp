// Directory walks and path normalisation beside their standard peers, on the same data.
#include <ftw.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/dirmgr.h"
#include "common/memstk.h"
#include "tests/testutil.h"

namespace fs = std::filesystem;

namespace {

// Both constants fix the size of the walk: 100 folders plus 100 * 100 files make 10100 entries
// below the root.
const int kFolders = 100;
const int kFilesPerFolder = 100;
const int kPaths = 10000;

// A generated tree of kFolders folders of kFilesPerFolder small files, removed at exit.
class Tree {
 public:
  Tree() {
    for (int d = 0; d < kFolders; d++) {
      std::string dir = root_ / ("folder" + std::to_string(d));
      fs::create_directory(dir);
      // Each stream is a temporary that closes at the end of its statement, so no file stays open.
      // The content is the decimal f, one or two bytes long.
      for (int f = 0; f < kFilesPerFolder; f++)
        std::ofstream(dir + "/file" + std::to_string(f) + ".dat") << f;
    }
  }
  const std::string &root() const { return root_.path(); }

 private:
  TempDir root_;
};

// The tree is built on the first call. The walks call this before their timed loops, so creating
// the files is not measured.
const Tree &TheTree() {
  static Tree tree;
  return tree;
}

// Parameter 0 holds the event and slot 6 the caller's counter. Leaving out the end event keeps a
// folder from being counted again when its walk finishes.
int CountEntry(CClosure *c) {
  if (c->GetParamInt(0) != DIRMGR_EVENT_DIR_END) ++*static_cast<int64_t *>(c->GetParamPointer(6));
  return 0;
}

void BM_SearchDir(benchmark::State &state) {
  const std::string &root = TheTree().root();
  int64_t entries = 0;
  CClosure closure(CountEntry);
  // The slot number must match the one CountEntry reads. The closure keeps a bare pointer, so
  // entries has to outlive the walk.
  closure.SetParamPointer(6, &entries);
  for (auto _ : state) {
    // Reset for each walk, so that the reported counter is that of one walk and not the sum over
    // all iterations.
    entries = 0;
    CDirMgr::SearchDir(root.c_str(), true, &closure);
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_SearchDir)->Unit(benchmark::kMillisecond);

// nftw has no argument for user data, so its callback can only count through a global.
int64_t g_nftw_entries;
int CountNftw(const char *, const struct stat *, int, struct FTW *) {
  g_nftw_entries++;
  return 0;
}

void BM_Nftw(benchmark::State &state) {
  const std::string &root = TheTree().root();
  for (auto _ : state) {
    g_nftw_entries = 0;
    // At most 64 directories are held open at once, and FTW_PHYS reports symbolic links instead of
    // following them.
    nftw(root.c_str(), CountNftw, 64, FTW_PHYS);
    benchmark::DoNotOptimize(g_nftw_entries);
  }
  // nftw also reports the starting folder: 10101 calls for 10100 entries.
  state.counters["entries"] = static_cast<double>(g_nftw_entries - 1);  // without the root
}
BENCHMARK(BM_Nftw)->Unit(benchmark::kMillisecond);

void BM_RecursiveDirectoryIterator(benchmark::State &state) {
  const std::string &root = TheTree().root();
  int64_t entries = 0;
  for (auto _ : state) {
    entries = 0;
    // Each entry's kind and size, as the other two report them.
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(root)) {
      std::error_code ec;
      bool dir = e.is_directory(ec);
      // Using the size here keeps the query from being optimised away; folders skip it. The
      // error_code overloads report failure without throwing.
      benchmark::DoNotOptimize(dir ? 0 : e.file_size(ec));
      entries++;
    }
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_RecursiveDirectoryIterator)->Unit(benchmark::kMillisecond);

// Relative paths of 3 to 8 components with "." and ".." among them.
std::vector<std::string> RelativePaths() {
  // The fixed seed gives both callers that keep their own list the same paths.
  std::mt19937 rng(42);
  const char *parts[] = {"src", "include", "..", ".", "lib", "module", "a", "data"};
  // Both bounds are inclusive, so pick must end at the last index of parts, 7 for its 8 entries.
  std::uniform_int_distribution<int> count(3, 8), pick(0, 7);
  std::vector<std::string> out;
  for (int i = 0; i < kPaths; i++) {
    std::string p;
    for (int k = count(rng); k > 0; k--) {
      // Separators go only between components, as in "src/../lib", so a path never starts with a
      // slash and stays relative.
      if (!p.empty()) p += '/';
      p += parts[pick(rng)];
    }
    out.push_back(p);
  }
  return out;
}

const char kBase[] = "/home/user/project";

void BM_ToAbsPath(benchmark::State &state) {
  static const std::vector<std::string> paths = RelativePaths();
  char buf[FILEBASE_LINE_BUF_SIZE];
  for (auto _ : state) {
    for (const std::string &p : paths) {
      // The path is set up again for every call, so copying it into buf is part of the measured
      // time. The longest joined path has 18 + 1 + 63 = 82 characters, which buf must hold.
      CMem path;
      path.SetRawBuf(buf, sizeof buf, false);
      path.SetSize(0);
      path.Puts(p.c_str());
      CDirMgr::ToAbsPath(kBase, &path);
      benchmark::DoNotOptimize(buf);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_ToAbsPath)->Unit(benchmark::kMillisecond);

void BM_LexicallyNormal(benchmark::State &state) {
  static const std::vector<std::string> paths = RelativePaths();
  const fs::path base(kBase);
  for (auto _ : state) {
    for (const std::string &p : paths) {
      // The join is timed along with the normalisation, which works on the text alone and never
      // touches the file system.
      fs::path normal = (base / p).lexically_normal();
      benchmark::DoNotOptimize(normal);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_LexicallyNormal)->Unit(benchmark::kMillisecond);

// Absolute paths with a file name and an extension: the base, a relative path and "f.txt".
const std::vector<std::string> &FilePaths() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> out;
    for (const std::string &p : RelativePaths()) out.push_back(std::string(kBase) + "/" + p + "/f.txt");
    return out;
  }();
  return paths;
}

void BM_GetFileName(benchmark::State &state) {
  char buf[FILEBASE_LINE_BUF_SIZE];
  CMem out;
  out.SetRawBuf(buf, sizeof buf, false);
  for (auto _ : state) {
    for (const std::string &p : FilePaths()) {
      CMem path(p.c_str());
      // Both flags are asked for because the peer's filename() gives name and extension together,
      // "f.txt".
      CDirMgr::GetFileName(&path, &out, DIRMGR_PART_NAME | DIRMGR_PART_EXT);
      benchmark::DoNotOptimize(buf);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_GetFileName)->Unit(benchmark::kMillisecond);

void BM_PathFilename(benchmark::State &state) {
  for (auto _ : state) {
    for (const std::string &p : FilePaths()) {
      fs::path name = fs::path(p).filename();
      benchmark::DoNotOptimize(name);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_PathFilename)->Unit(benchmark::kMillisecond);

// The same absolute paths resolved into components: onto a string stack, and into a vector
// of the components of the normal form.
void BM_LoadPath(benchmark::State &state) {
  int64_t parts = 0;
  for (auto _ : state) {
    parts = 0;
    for (const std::string &p : FilePaths()) {
      CMem path(p.c_str());
      CMemStk stk;
      // A path has at most 3 + 8 + 1 = 12 components before it is resolved, below the 16 given
      // here.
      stk.Init(16);
      stk.LoadPath(&path);
      parts += stk.GetLen();
    }
    benchmark::DoNotOptimize(parts);
  }
  state.counters["parts"] = static_cast<double>(parts);
  state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_LoadPath)->Unit(benchmark::kMillisecond);

void BM_NormalComponents(benchmark::State &state) {
  int64_t parts = 0;
  for (auto _ : state) {
    parts = 0;
    for (const std::string &p : FilePaths()) {
      std::vector<std::string> components;
      // relative_path() drops the root, which would otherwise count as a component:
      // "/home/user/project/a/../f.txt" gives 4 parts. A ".." that would climb above the root is
      // dropped by the normal form.
      for (const fs::path &c : fs::path(p).lexically_normal().relative_path())
        components.push_back(c.string());
      parts += static_cast<int64_t>(components.size());
    }
    benchmark::DoNotOptimize(parts);
  }
  state.counters["parts"] = static_cast<double>(parts);
  state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_NormalComponents)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
