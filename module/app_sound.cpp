// Stand-in for the device's sound service: both calls succeed unless the environment
// names another result, so that the module's failure lines can be shown on any machine.
#include "module/app_sound.h"

#include <climits>
#include <cstdlib>

// The integer an environment variable holds, or 0 when it is unset or not a decimal
// integer that fits in an int.
static int result_from_env(const char *name) {
  const char *text = std::getenv(name);
  if (!text || !*text) return 0;
  char *end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end || value < INT_MIN || value > INT_MAX) return 0;
  return static_cast<int>(value);
}

extern "C" int app_sound_attach(void *) { return result_from_env("APP_SOUND_ATTACH_RESULT"); }

extern "C" int app_sound_mix_source(int, int) { return result_from_env("APP_SOUND_MIX_RESULT"); }
