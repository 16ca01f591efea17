// The Lua module entry: attaches the host process to the sound service, switches on
// mixing of the audio source and prints one line per call. It keeps no state, registers
// nothing in Lua and uses nothing of the base library it is shipped with.
#include <cstdio>

#include "lua.hpp"
#include "module/app_sound.h"

extern "C" __attribute__((visibility("default"))) int luaopen_daxsound(lua_State *L) {
  int ret = app_sound_attach(L);
  if (ret != 0) {
    std::printf("app_sound_attach return: %d\n", ret);
  } else {
    std::printf("app_sound_attach\n");
  }
  // Mixing is switched on whatever the attach returned.
  ret = app_sound_mix_source(1, 1);
  if (ret != 0) {
    std::printf("app_sound_mix_source return: %d\n", ret);
  } else {
    std::printf("app_sound_mix_source\n");
  }
  return 0;
}
