# Cross-compiling for ARM64 Linux on an x86-64 Debian machine: Debian's cross compiler
# (g++-aarch64-linux-gnu) against the arm64 libraries that Debian multiarch installs beside
# the amd64 ones (`dpkg --add-architecture arm64`; scripts/install-deps.sh --arm64).
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#     -DGLOWROOM_HOST_BUILD_DIR=build
#
# Programs built here run through qemu-user. `-L /` gives it the multiarch loader and C library
# (/lib/ld-linux-aarch64.so.1 and /lib/aarch64-linux-gnu): with the cross toolchain's own copy
# under /usr/aarch64-linux-gnu every thread creation hangs. CTest and the build's own runs
# of built programs go through CMAKE_CROSSCOMPILING_EMULATOR; the asset generators come from
# the host build instead (assets/CMakeLists.txt).

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_ASM_COMPILER aarch64-linux-gnu-gcc)

find_program(GLOWROOM_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${GLOWROOM_QEMU_AARCH64} -L /)

# Multiarch keeps both architectures under /usr: libraries and CMake packages are looked up in
# the aarch64-linux-gnu folders (CMAKE_LIBRARY_ARCHITECTURE), pkg-config reads only arm64's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})
