/// \file
/// The one header a user of the base library includes: every unit of the library, from
/// the log and the platform layer up to the streams, containers, paths and the Lua wrapper.
/// Inside the library each unit includes only the headers it needs.
#ifndef DAXBASE_H
#define DAXBASE_H

#include "daxbase_version.h"
#include "platform/syslog.h"
#include "platform/crt_linux.h"
#include "common/heapobject.h"
#include "common/filebase.h"
#include "common/mem.h"
#include "common/file.h"
#include "common/memfile.h"
#include "common/combfile.h"
#include "common/memstk.h"
#include "common/closure.h"
#include "common/dirmgr.h"
#include "common/luavm.h"
#include "common/misc.h"
#include "common/ff_convert.h"

#endif
