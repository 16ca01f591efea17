#!/usr/bin/env bash
# Builds and runs the whole test suite: a plain build (benchmarks compiled too) and the
# API reference, the plain build once more from a clone inside a private directory, an
# AddressSanitizer + UndefinedBehaviorSanitizer build, a ThreadSanitizer build of the
# threaded tests, a clang++ build, and a libFuzzer build that fuzzes each target for
# 20 s. With --armhf it also cross-builds for 32-bit ARM and runs the suite under qemu-arm.
# With --packages it builds, lints, installs into this system, checks and removes again
# the Debian packages (tools/ci-packages.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
armhf=0
packages=0
for arg in "$@"; do
  case "$arg" in
    --armhf) armhf=1 ;;
    --packages) packages=1 ;;
    *) echo "usage: $0 [--armhf] [--packages]" >&2; exit 2 ;;
  esac
done

# vim-runtime: its Chinese tutor texts are real GBK and UTF-8 that the conversion tests
# compare with iconv.
bash tools/deps.sh build-essential cmake pkg-config binutils perl clang lua5.3 liblua5.3-dev \
  libgtest-dev libgmock-dev libbenchmark-dev doxygen libclang-rt-dev vim-runtime

jobs=$(nproc)
run_suite() {  # folder, the test to build and run alone (or "all"), cmake arguments...
  local dir=$1 only=$2; shift 2
  cmake -S . -B "$dir" -DDAX_WERROR=ON "$@"
  if [ "$only" = all ]; then
    cmake --build "$dir" -j"$jobs"
    (cd "$dir" && ctest --output-on-failure -j"$jobs")
  else
    cmake --build "$dir" -j"$jobs" --target "$only"
    (cd "$dir" && ctest --output-on-failure -R "^$only\$")
  fi
}

run_suite build-test all -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAX_BENCH=ON
# The API reference; any Doxygen warning fails it.
cmake --build build-test --target doc
# The plain suite again from a clone (of the committed tree) inside a directory only its
# owner may search, as a clone under /root is: nothing may need the path of the working
# directory to lead back to it.
private=$(mktemp -d)
trap 'rm -rf "$private"' EXIT
chmod 700 "$private"
git clone -q . "$private/daxbase"
(cd "$private/daxbase" && run_suite build all -DCMAKE_BUILD_TYPE=RelWithDebInfo)
run_suite build-asan all -DCMAKE_BUILD_TYPE=Debug -DDAX_SANITIZE=ON
run_suite build-tsan test_crt_thread -DCMAKE_BUILD_TYPE=Debug -DDAX_TSAN=ON
run_suite build-clang all -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
# The fuzz targets under libFuzzer: the replay of their inputs, then a short run of each.
run_suite build-fuzz all -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DDAX_FUZZ=ON -DDAX_TESTS=OFF
bash tools/fuzz.sh build-fuzz 20
if [ "$armhf" = 1 ]; then
  bash tools/ci-armhf.sh
fi
if [ "$packages" = 1 ]; then
  bash tools/ci-packages.sh
fi
echo "all test builds passed"
