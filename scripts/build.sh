#!/usr/bin/env bash
# Configures and builds into build/ (programs in build/bin/).
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache keeps what was compiled once for the next configuration and the next run.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# A compiler warning fails the build (cmake/Warnings.cmake).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLACORE_WERROR=ON "${launcher[@]}" >/dev/null
cmake --build build
