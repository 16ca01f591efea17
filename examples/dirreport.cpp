// Counts the files under a folder and their bytes, per extension. SearchDir walks the
// folder and calls the closure once per entry with the entry in the closure's slots; the
// report's table travels in a slot of its own. Symbolic links are listed, never followed.
// Usage: dirreport <folder>
#include <stdio.h>

#include <map>
#include <string>

#include "daxbase.h"

namespace {

struct Tally {
  int files = 0;
  int64_t bytes = 0;
};
typedef std::map<std::string, Tally> Report;

const int kSlotReport = 5;  // the first slot SearchDir leaves alone

int CountEntry(CClosure *closure) {
  if (closure->GetParamInt(0) != DIRMGR_EVENT_FILE) return 1;
  Report *report = static_cast<Report *>(closure->GetParamPointer(kSlotReport));
  const char *name = static_cast<const char *>(closure->GetParamPointer(DIRMGR_SLOT_NAME));
  CMem ext;
  ext.Malloc(256);
  CDirMgr::GetFileName(name, &ext, DIRMGR_PART_EXT);
  Tally &tally = (*report)[ext.StrLen() > 0 ? "." + std::string(ext.CStr()) : "(none)"];
  tally.files++;
  tally.bytes += closure->GetParamInt64(DIRMGR_SLOT_SIZE);
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: dirreport <folder>\n");
    return 2;
  }
  Report report;
  CClosure closure(CountEntry);
  closure.SetParamPointer(kSlotReport, &report);
  // A relative folder is taken from the working directory.
  if (!CDirMgr::SearchDir(argv[1], true, &closure)) {
    fprintf(stderr, "dirreport: cannot list %s\n", argv[1]);
    return 1;
  }
  Tally total;
  for (const auto &entry : report) {
    printf("%-8s %3d files %8lld bytes\n", entry.first.c_str(), entry.second.files,
           static_cast<long long>(entry.second.bytes));
    total.files += entry.second.files;
    total.bytes += entry.second.bytes;
  }
  printf("%-8s %3d files %8lld bytes\n", "total", total.files,
         static_cast<long long>(total.bytes));
  return 0;
}
