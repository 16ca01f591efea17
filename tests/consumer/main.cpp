// Uses the installed library through its one header: a string, a utility and the log.
#include "daxbase.h"

int main() {
  CMem text("0x10");
  int value = str2int_32(text.CStr());
  _syslog_log("consumer %d %d\n", value, ac_x31_hash_string("abc"));
  return value == 16 ? 0 : 1;
}
