#!/usr/bin/env bash
# Sets up, builds and runs every test. This is what CI runs. In order:
#   1. scripts/setup.sh, scripts/build.sh and every test of build/ (arguments go to this ctest);
#   2. the sanitizer build, build-asan/ (AddressSanitizer and UndefinedBehaviorSanitizer), and its
#      unit, linux and e2e tests; any report fails the run, also one of a program a test started;
#   3. the Windows build, build-windows/ (scripts/build-windows.sh), and all its tests under wine:
#      the core's unit tests, the Win32 platform's, and whole updates against the Linux simulator;
#   4. scripts/fuzz.sh: every fuzz target for PELLACORE_FUZZ_SECONDS seconds (default 20; 0 skips).
# Between 1 and 2, tests/packaging/package_test.sh builds the Debian packages (build-deb/, with CMake's
# default generator, Unix Makefiles, where the other builds use Ninja) and tests them: installed,
# updating the simulated device, and through lintian.
# Each step prints how long it took; the end, the whole time and each build directory's size.
# Every build but the Debian package's treats compiler warnings as errors (-DPELLACORE_WERROR=ON).
#
# PELLACORE_SKIP leaves steps out, for a quicker loop while changing the code: a list of
# "packaging", "sanitizers", "windows" and "fuzz", e.g.
#   PELLACORE_SKIP="windows sanitizers packaging fuzz" scripts/test.sh -L unit
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
fuzz_seconds="${PELLACORE_FUZZ_SECONDS:-20}"
skip="${PELLACORE_SKIP:-}"
for name in $skip; do
  case "$name" in
    packaging | sanitizers | windows | fuzz) ;;
    *) echo "test.sh: PELLACORE_SKIP names '$name'; known steps: packaging sanitizers windows fuzz" >&2; exit 2 ;;
  esac
done
skipped() { [[ " $skip " == *" $1 "* ]]; }

step() {
  local name="$1" start=$SECONDS
  shift
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

tests() {
  (cd build && ctest --output-on-failure -j "$(nproc)" "$@")
}

# clang (as for the fuzz targets), unoptimised with line tables only: it builds in a third of the
# time g++ -O1 -g takes, with the same reports, and its UndefinedBehaviorSanitizer reports follow
# ASAN_OPTIONS' log_path (g++'s stay on standard error when they stop the program). Asserts stay in.
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
sanitizer_build() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    "${launcher[@]}" -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g1" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" \
    -DPELLACORE_TEST_FOLDERS="unit;linux;e2e" -DPELLACORE_SOURCE_CHECKS=OFF -DPELLACORE_WERROR=ON >/dev/null
  cmake --build build-asan
}

# Every instrumented process writes its report into build-asan/sanitizer-logs/ (the programs the
# tests start too, whose standard error a test may not show). Leaks inside Qt and fontconfig are
# theirs (tests/sanitizers/lsan.supp).
sanitizer_tests() {
  local logs="$root/build-asan/sanitizer-logs" status=0
  rm -rf "$logs"
  mkdir -p "$logs"
  (
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:log_path=$logs/asan"
    export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/ubsan"
    cd build-asan && ctest --output-on-failure -j "$(nproc)" -L '^(unit|linux|e2e)$'
  ) || status=$?
  if compgen -G "$logs/*" >/dev/null; then
    echo "Sanitizer reports:"
    for report in "$logs"/*; do
      echo "---- $report"
      cat "$report"
    done
    status=1
  fi
  return "$status"
}

windows_build() {
  scripts/build-windows.sh -DPELLACORE_LINUX_BIN_DIR="$root/build/bin"
}

# The wine server of the tests' prefix is stopped afterwards, so no process outlives the run.
windows_tests() {
  local status=0
  (cd build-windows && ctest --output-on-failure -j "$(nproc)") || status=$?
  WINEPREFIX="$root/build-windows/wineprefix" wineserver -k 2>/dev/null || true
  return "$status"
}

step setup scripts/setup.sh
step build scripts/build.sh
step tests tests "$@"
if ! skipped packaging; then
  step packaging tests/packaging/package_test.sh
fi
if ! skipped sanitizers; then
  step "sanitizer build" sanitizer_build
  step "sanitizer tests" sanitizer_tests
fi
if ! skipped windows; then
  step "windows build" windows_build
  step "windows tests" windows_tests
fi
if ! skipped fuzz && [ "$fuzz_seconds" -gt 0 ]; then
  step fuzzing scripts/fuzz.sh "$fuzz_seconds"
fi
echo "== all: $SECONDS s"
for dir in build build-deb build-asan build-windows build-fuzz; do
  [ ! -d "$dir" ] || echo "== disk: $(du -sh "$dir" | cut -f1) $dir"
done
