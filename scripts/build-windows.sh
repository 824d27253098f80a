#!/usr/bin/env bash
# Builds the Windows programs and their tests into build-windows/ (programs in build-windows/bin/)
# with Debian's mingw-w64 cross compiler; the tests run under wine (ctest in build-windows/).
# Installs what is missing first. Arguments go to cmake's configuration, e.g.
# -DPELLACORE_LINUX_BIN_DIR=$PWD/build/bin for the end-to-end tests against the Linux simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The toolchain file counts at the first configuration only (CMake keeps the compilers it found);
# given again, CMake would warn that the project does not use it.
toolchain=()
[ -f build-windows/CMakeCache.txt ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake)
# A compiler warning fails the build (cmake/Warnings.cmake).
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLACORE_WERROR=ON \
  "${toolchain[@]}" "${launcher[@]}" "$@" >/dev/null
cmake --build build-windows
