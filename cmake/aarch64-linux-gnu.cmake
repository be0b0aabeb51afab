# Cross-compiles VELLOMIRE for ARM64 (aarch64) Linux on a Debian x86-64 machine:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# with Debian's crossbuild-essential-arm64, the :arm64 -dev packages (multiarch, beside the amd64
# ones) and qemu-user; `scripts/setup.sh --for-tests` installs them. The programs the build runs itself
# (the bundles' manifest helpers, the preset writers, help2man's --help) and the tests of the
# ARM64 build (tests/arm64) run through qemu-aarch64, with the C library of Debian's arm64
# packages, as on an ARM64 machine.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for the arm64 packages")

find_program(VELLOMIRE_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${VELLOMIRE_QEMU_AARCH64}")

# Headers and libraries from the arm64 packages only; programs (help2man, rsvg-convert) from this
# machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
