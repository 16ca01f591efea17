# Cross-build for the device: 32-bit ARM Linux, hard-float ABI (arm-linux-gnueabihf),
# with Debian's cross compiler and the target's libraries from Debian's armhf packages
# (multiarch: Lua 5.3 and GoogleTest under /usr/lib/arm-linux-gnueabihf).
# Programs built here run on this machine under qemu-arm, so ctest runs the suite on the
# target's ABI. tools/ci-armhf.sh installs all of it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(DAX_TARGET_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${DAX_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${DAX_TARGET_TRIPLE}-g++)
# GCC's notes that passing some types changed in GCC 7.1 concern code built with older
# compilers, which nothing here links; dozens of them hide the real warnings.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)

# The cross toolchain's own root holds the C and C++ runtimes; the multiarch folders of /
# hold the target's packages, which CMake finds through the library architecture.
set(DAX_TARGET_ROOT /usr/${DAX_TARGET_TRIPLE})
set(CMAKE_LIBRARY_ARCHITECTURE ${DAX_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${DAX_TARGET_ROOT} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${DAX_TARGET_TRIPLE}/pkgconfig:/usr/share/pkgconfig)

# Test programs run under user-mode emulation with the target's multiarch loader and
# runtime (libc6:armhf, libstdc++6:armhf). No -L prefix: the cross toolchain's copy of the
# loader is of another Debian revision than the multiarch C library, and the two must match.
find_program(DAX_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${DAX_QEMU_ARM})
