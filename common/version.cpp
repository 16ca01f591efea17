// The version of the library a program runs with.
#include "daxbase_version.h"

const char *daxbase_version(void) { return DAXBASE_VERSION_STRING; }
