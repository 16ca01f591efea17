#!/usr/bin/env bash
# The 32-bit ARM cross build's tools and target libraries (Debian's cross compiler, qemu-arm,
# the armhf C and C++ runtimes and Lua 5.3), plus the Debian packages given as arguments.
# Adds the armhf architecture to dpkg first: installing the armhf libraries may then
# upgrade the host's copies of the same packages, which multiarch keeps at one version.
set -euo pipefail
dpkg --print-foreign-architectures | grep -qx armhf || dpkg --add-architecture armhf
bash "$(dirname "$0")/deps.sh" make cmake binutils g++-arm-linux-gnueabihf qemu-user \
  libc6:armhf libstdc++6:armhf liblua5.3-dev:armhf "$@"
