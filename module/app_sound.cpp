// Stand-in for the device's sound service: both calls succeed unless the environment
// names another result, so that the module's failure lines can be shown on any machine.
#include "module/app_sound.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

// The integer an environment variable holds, or 0 when it is unset or empty, and 0 with a
// line on standard error when it is not a decimal integer that fits in an int.
static int result_from_env(const char *name) {
  const char *text = std::getenv(name);
  if (!text || !*text) return 0;
  char *end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (*end || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
    std::fprintf(stderr,
                 "libapp-sound.so.0 (stand-in): %s=%s is not a decimal integer that fits in "
                 "an int; 0 is used\n",
                 name, text);
    return 0;
  }
  return static_cast<int>(value);
}

extern "C" int app_sound_attach(void *) { return result_from_env("APP_SOUND_ATTACH_RESULT"); }

extern "C" int app_sound_mix_source(int, int) { return result_from_env("APP_SOUND_MIX_RESULT"); }
