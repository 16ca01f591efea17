#!/usr/bin/env bash
# Uses an installed daxbase as its users do: builds the consumer program through
# find_package and through pkg-config and runs both, builds and runs the examples (the Lua
# one too), and loads the installed modules into the lua5.3 host. For the root /usr (the
# Debian packages) nothing is set: the compiler, CMake, pkg-config, the loader and lua5.3
# find everything in the system's own places. For any other root its folders are named as
# the README says.
# Usage: prefix_checks.sh <installed root> <scratch folder> <C++ compiler>
#        <extra compile and link flags> [library to preload into the Lua host]
set -euo pipefail
root=$1
work=$2
cxx=$3
flags=$4
preload=${5:-}
tests=$(cd "$(dirname "$0")" && pwd)

cmake_args=() pc_env=() run_env=() lua_path=()
if [ "$root" != /usr ]; then
  cmake_args=(-DCMAKE_PREFIX_PATH="$root")
  pc_env=(PKG_CONFIG_PATH="$root/lib/pkgconfig")
  run_env=(LD_LIBRARY_PATH="$root/lib")
  lua_path=(-e "package.cpath = '$root/lib/lua/5.3/?.so'")
fi

expected=$(cat "$tests/consumer/expected.txt")

cmake -S "$tests/consumer" -B "$work/build-cmake" "${cmake_args[@]}" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" > /dev/null
cmake --build "$work/build-cmake" > /dev/null
out=$("$work/build-cmake/consumer")
[ "$out" = "$expected" ] || { echo "FAIL: find_package consumer printed '$out'"; exit 1; }

# Under /usr the package gives plain paths; elsewhere they lead from its own folder.
cflags=$(env "${pc_env[@]}" pkg-config --cflags daxbase)
if [ "$root" = /usr ]; then
  grep -qE -- '(^| )-I/usr/include/daxbase( |$)' <<<"$cflags" ||
    { echo "FAIL: pkg-config under /usr gave '$cflags'"; exit 1; }
fi
# shellcheck disable=SC2046,SC2086
"$cxx" $flags -o "$work/consumer-pc" "$tests/consumer/main.cpp" \
  $(env "${pc_env[@]}" pkg-config --cflags --libs daxbase)
out=$(env "${run_env[@]}" "$work/consumer-pc")
[ "$out" = "$expected" ] || { echo "FAIL: pkg-config consumer printed '$out'"; exit 1; }

# The examples, built against the installed package as a user builds them: under /usr the
# copy the development package installs, else the source tree's.
examples=$tests/../examples
if [ "$root" = /usr ]; then examples=/usr/share/doc/libdaxbase-dev/examples; fi
cmake -S "$examples" -B "$work/build-examples" "${cmake_args[@]}" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" > /dev/null
cmake --build "$work/build-examples" > /dev/null
bash "$examples/check.sh" "$work/build-examples" \
  env -u LUA_CPATH -u LUA_CPATH_5_3 ${preload:+LD_PRELOAD=$preload} lua5.3 "${lua_path[@]}"

# The installed module finds the sound library: the stand-in through the module's run path
# in a prefix, the system's library folder under /usr.
out=$(env -u APP_SOUND_ATTACH_RESULT -u APP_SOUND_MIX_RESULT -u LUA_CPATH -u LUA_CPATH_5_3 \
  ${preload:+LD_PRELOAD=$preload} lua5.3 "${lua_path[@]}" -e 'require "daxsound"')
[ "$out" = $'app_sound_attach\napp_sound_mix_source' ] ||
  { echo "FAIL: installed module printed '$out'"; exit 1; }
# The installed daxbase module finds libdaxbase.so.1 the same way.
out=$(env -u LUA_CPATH -u LUA_CPATH_5_3 ${preload:+LD_PRELOAD=$preload} lua5.3 "${lua_path[@]}" \
  -e 'print(require("daxbase").version)')
[ "$out" = "$(sed -n 's/^#define DAXBASE_VERSION_STRING "\(.*\)"$/\1/p' "$root/include/daxbase/daxbase_version.h")" ] ||
  { echo "FAIL: installed daxbase module printed '$out'"; exit 1; }
echo "checks of the installed files in $root passed"
