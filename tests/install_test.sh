#!/usr/bin/env bash
# Installs the build into a fresh prefix, checks the layout, then uses a copy of the prefix
# as its users do (prefix_checks.sh).
# Usage: install_test.sh <build folder> <C++ compiler> <extra compile and link flags>
#        [library to preload into the Lua host]
set -euo pipefail
build=$1
cxx=$2
flags=$3
preload=${4:-}

prefix=$(mktemp -d "${TMPDIR:-/tmp}/daxbase-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix/usr" > /dev/null

# The CMake package names no path of this machine (Lua's library, the build or source
# folder): every check below runs on a copy of the prefix, the original removed.
if grep -nE '"/[^"]|;/' "$prefix"/usr/lib/cmake/daxbase/daxbaseTargets*.cmake; then
  echo "FAIL: absolute paths in the installed CMake package"; exit 1
fi
mkdir "$prefix/copy"
cp -a "$prefix/usr" "$prefix/copy/usr"
rm -rf "$prefix/usr"
root=$prefix/copy/usr

for f in include/daxbase/daxbase.h include/daxbase/daxbase_version.h \
    include/daxbase/common/mem.h include/daxbase/platform/syslog.h lib/libdaxbase.a \
    lib/libdaxbase.so lib/libdaxbase.so.1 lib/libdaxbase.so.1.0.0 \
    lib/libapp-sound.so.0 lib/lua/5.3/daxsound.so lib/lua/5.3/daxbase.so \
    lib/cmake/daxbase/daxbaseConfig.cmake \
    lib/pkgconfig/daxbase.pc; do
  [ -e "$root/$f" ] || { echo "FAIL: $f not installed"; exit 1; }
done

# The shared library carries its major version in its soname; the development link and
# the soname link lead to the one versioned file.
[ "$(readlink "$root/lib/libdaxbase.so")" = libdaxbase.so.1 ] &&
  [ "$(readlink "$root/lib/libdaxbase.so.1")" = libdaxbase.so.1.0.0 ] ||
  { echo "FAIL: shared library links"; exit 1; }
readelf -d "$root/lib/libdaxbase.so.1.0.0" | grep -q 'SONAME.*\[libdaxbase\.so\.1\]' ||
  { echo "FAIL: soname of libdaxbase.so.1.0.0"; exit 1; }

# The installed headers stand alone: no Lua headers, no internal header nor a reference
# to one, and clean under the strict warning set a consumer may build with.
if find "$root/include" -name '*_internal.h' | grep -q .; then
  echo "FAIL: internal headers installed"; exit 1
fi
if grep -rn '_internal\.h' "$root/include"; then
  echo "FAIL: an installed header refers to an internal one"; exit 1
fi
echo '#include "daxbase.h"' | "$cxx" -std=c++17 -fsyntax-only -x c++ -Werror -Wall -Wextra \
  -Wshadow -Wconversion -Wsign-conversion -Wsuggest-override -I"$root/include/daxbase" - ||
  { echo "FAIL: daxbase.h does not compile with only the library's include folder"; exit 1; }

bash "$(dirname "$0")/prefix_checks.sh" "$root" "$prefix" "$cxx" "$flags" "$preload"
echo "install checks passed"
