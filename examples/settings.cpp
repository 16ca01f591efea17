// Reads a device's settings file: each wanted key's value, or the default for a key the
// file does not have. ReadKeyValue looks from the start of the stream for the first line
// whose key matches (case ignored) and stops the value at the line end, CR LF included.
// Usage: settings <settings file>
#include <stdio.h>

#include "daxbase.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: settings <settings file>\n");
    return 2;
  }
  CMem text;
  if (!text.LoadFile(argv[1])) {
    fprintf(stderr, "settings: cannot read %s\n", argv[1]);
    return 1;
  }
  struct Wanted {
    const char *key;
    const char *fallback;
  } const wanted[] = {{"host", "localhost"}, {"port", "80"}, {"volume", "50"},
                      {"timeout", "30"}};
  CMem value;
  value.Malloc(256);  // the value's own buffer, reused for every key
  for (const Wanted &w : wanted) {
    if (text.ReadKeyValue(w.key, &value))
      printf("%s = %s\n", w.key, value.CStr());
    else
      printf("%s = %s (not set, default)\n", w.key, w.fallback);
  }
  return 0;
}
