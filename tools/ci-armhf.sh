#!/usr/bin/env bash
# The device build: cross-compiles the library, the module and the test suite for 32-bit
# ARM (arm-linux-gnueabihf), runs the suite under qemu-arm through ctest, loads the armhf
# daxsound.so and daxbase.so (with its Lua tests) into Debian's armhf lua5.3 host under
# qemu-arm, and reports the stripped sizes of both modules and libdaxbase.so (failing when
# daxsound.so exceeds its budget).
# Installs what it needs from Debian's packages first (idempotent; needs root for that).
# Usage: tools/ci-armhf.sh [build folder]      (default: build-armhf; DAX_JOBS sets -j)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-armhf}")
jobs=${DAX_JOBS:-$(nproc)}
triple=arm-linux-gnueabihf
# Stripped size budget of the armhf module, in bytes.
module_budget=$((512 * 1024))

# vim-runtime is not of an architecture: the emulated tests read its tutor texts from /.
bash "$root/tools/deps-armhf.sh" libreadline8:armhf libgtest-dev:armhf vim-runtime

# The armhf Lua host cannot be installed beside the machine's own lua5.3 (one package
# name for both), so its package is unpacked into the build folder and run under
# qemu-arm through a lua5.3 wrapper that the module checks find first on PATH.
host=$build/lua-host
if [ ! -x "$host/usr/bin/lua5.3" ]; then
  mkdir -p "$host/deb"
  (cd "$host/deb" && { apt-get download -q lua5.3:armhf ||
    { apt-get update -q -o DPkg::Lock::Timeout=600 && apt-get download -q lua5.3:armhf; }; })
  dpkg-deb -x "$host"/deb/lua5.3_*_armhf.deb "$host"
fi
mkdir -p "$host/bin"
printf '#!/bin/sh\nexec qemu-arm "%s/usr/bin/lua5.3" "$@"\n' "$host" > "$host/bin/lua5.3"
chmod +x "$host/bin/lua5.3"

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-armhf.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAX_WERROR=ON
cmake --build "$build" -j"$jobs"
(cd "$build" && ctest --output-on-failure -j"$jobs")

module=$(find "$build/lib" -name daxsound.so -print -quit)
PATH="$host/bin:$PATH" bash "$root/tests/module_test.sh" "$module"
base_module=$(dirname "$module")/daxbase.so
PATH="$host/bin:$PATH" bash "$root/tests/daxbase_module_test.sh" "$base_module"

# Sizes after stripping (the build's -O2 code without its debug information), printed as
# a row of the README's size table.
with_commas() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$1"; }
stripped_size() {  # file
  local stripped=$build/$(basename "$1").stripped
  "$triple-strip" -o "$stripped" "$1"
  stat -c %s "$stripped"
}
module_size=$(stripped_size "$module")
base_module_size=$(stripped_size "$base_module")
library_size=$(stripped_size "$build/lib/libdaxbase.so")
echo "| target | build type | \`daxsound.so\` | \`daxbase.so\` | \`libdaxbase.so\` |"
echo "|---|---|---|---|---|"
echo "| armhf | RelWithDebInfo (\`-O2\`) | $(with_commas "$module_size") |" \
  "$(with_commas "$base_module_size") | $(with_commas "$library_size") |"
if [ "$module_size" -gt "$module_budget" ]; then
  echo "armhf daxsound.so is over its budget of $module_budget bytes"
  exit 1
fi
echo "armhf build and tests passed"
