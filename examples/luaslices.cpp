// Runs several Lua scripts side by side on one thread: each script has its own Lua state,
// and StepRun gives each one slice (256 Lua instructions, or up to its own yield) in turn,
// round-robin, until all have finished. A script that fails is reported and dropped; the
// others go on. Their progress lines show how the slices interleave.
// Usage: luaslices <script.lua>...
#include <stdio.h>

#include <memory>
#include <vector>

#include "daxbase.h"

namespace {

struct Script {
  const char *path;
  std::unique_ptr<CLuaVm> vm;
  int slices;
};

// A state in step mode with the script's chunk pushed, ready for its first slice.
bool Start(Script *script) {
  script->vm.reset(new CLuaVm());
  CLuaVm &vm = *script->vm;
  return vm.Init() && vm.LoadMem("", 0, "=start") && vm.PrepareStepRun() &&
         vm.LoadFile(script->path);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: luaslices <script.lua>...\n");
    return 2;
  }
  std::vector<Script> running;
  for (int i = 1; i < argc; i++) {
    Script script{argv[i], nullptr, 0};
    if (!Start(&script)) {
      printf("[runner] %s cannot be loaded\n", argv[i]);
      return 1;
    }
    running.push_back(std::move(script));
  }
  int failed = 0;
  while (!running.empty()) {
    for (size_t i = 0; i < running.size();) {
      Script &script = running[i];
      int status = script.vm->StepRun(0);
      script.slices++;
      if (status == 1) {
        i++;
        continue;
      }
      if (status == 0)
        printf("[runner] %s finished after %d slices\n", script.path, script.slices);
      else
        printf("[runner] %s failed\n", script.path), failed++;
      fflush(stdout);
      running.erase(running.begin() + static_cast<long>(i));
    }
  }
  return failed == 0 ? 0 : 1;
}
