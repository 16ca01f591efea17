#!/usr/bin/env bash
# The main job: build the module, install it into out/ and load it into the real lua5.3 host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh build-essential cmake lua5.3 liblua5.3-dev
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DDAX_TESTS=OFF
cmake --build build-run -j"$(nproc)"
cmake --install build-run --prefix out > /dev/null
lua5.3 -e 'package.cpath = "out/lib/lua/5.3/?.so;" .. package.cpath' -e 'require "daxsound"'
