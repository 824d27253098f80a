#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz/ into build-fuzz/ (clang 14, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for the given number of seconds (default 60), fails when
# one finds a crash, a leak, undefined behaviour, a broken property or a hang.
#
#   scripts/fuzz.sh [seconds] [target...]      e.g. scripts/fuzz.sh 300 fuzz_update_window
#
# 0 seconds runs the seed inputs once each, without fuzzing.
#
# Installs what is missing first (scripts/setup.sh). Each target starts from a fresh copy of its seed
# inputs (tests/fuzz/corpus/<target>/) in build-fuzz/fuzz-run/<target>/corpus/, where the inputs it
# finds stay until the next run; the repository's corpus is never written. Targets run side by side, one per core
# (PELLACORE_FUZZ_JOBS overrides). A failing input is kept as build-fuzz/fuzz-run/<target>/crash-*
# (or leak-*, timeout-*); replay it with build-fuzz/fuzz/<target> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

seconds="${1:-60}"
shift || true
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: scripts/fuzz.sh [seconds] [target...]" >&2; exit 2; }

scripts/setup.sh

build=build-fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DBUILD_TESTING=OFF -DPELLACORE_FUZZ=ON -DPELLACORE_WERROR=ON "${launcher[@]}" >/dev/null
cmake --build "$build" --target pellacore_fuzzers

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

# Leaks inside Qt and fontconfig are theirs; everything else stops the run.
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# The files the targets make live in memory when the machine offers it (writes are synced).
scratch_parent="$root/$build/fuzz-run"
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_parent=/dev/shm
mkdir -p "$scratch_parent"
scratch="$(mktemp -d "$scratch_parent/pellacore-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

run_target() {
  local target="$1"
  local program="$root/$build/fuzz/$target"
  local seeds="$root/tests/fuzz/corpus/$target"
  local work="$root/$build/fuzz-run/$target"
  [ -x "$program" ] || { echo "$target: FAILED, not built ($program)" > "$work.result"; return 1; }
  [ -d "$seeds" ] || { echo "$target: FAILED, no seed corpus ($seeds)" > "$work.result"; return 1; }
  rm -rf "$work" "$work.log" "$work.result"
  mkdir -p "$work/corpus" "$scratch/$target"
  cp "$seeds"/* "$work/corpus/"
  local status=0
  local length=(-max_total_time="$seconds")
  [ "$seconds" -eq 0 ] && length=(-runs=0)
  (cd "$work" && TMPDIR="$scratch/$target" "$program" "${length[@]}" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/" corpus >"$work.log" 2>&1) || status=$?
  if [ "$status" -eq 0 ]; then
    echo "$target: ok, $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work.log" | grep -o '[0-9]*$') runs," \
         "corpus $(ls "$work/corpus" | wc -l) inputs" > "$work.result"
  else
    echo "$target: FAILED (exit $status); log $work.log; input $(ls "$work"/{crash,leak,timeout,oom,slow-unit}-* 2>/dev/null | head -1)" \
      > "$work.result"
  fi
  return "$status"
}

mkdir -p "$build/fuzz-run"
jobs_allowed="${PELLACORE_FUZZ_JOBS:-$(nproc)}"
echo "Fuzzing ${#targets[@]} targets for ${seconds} s each, $jobs_allowed at a time."
pids=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_allowed" ]; do wait -n || true; done
  run_target "$target" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

failed=0
for target in "${targets[@]}"; do
  result="$build/fuzz-run/$target.result"
  if [ ! -f "$result" ]; then echo "$target: no result"; failed=1; continue; fi
  cat "$result"
  if grep -q FAILED "$result"; then
    failed=1
    echo "---- $target: the end of its log ----"
    tail -n 60 "$build/fuzz-run/$target.log"
    echo "----"
  fi
done
exit "$failed"
