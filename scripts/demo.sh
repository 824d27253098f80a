#!/usr/bin/env bash
# A whole firmware update against the simulated device, without hardware and without touching your
# own configuration: everything lives in build/demo/ (settings, port list, temporary files, logs).
#
#   scripts/demo.sh
#
# Installs what is missing and builds first (scripts/setup.sh, scripts/build.sh).
# Makes a demo firmware of 40 pages (its last page part-filled, so the 0xFF filling shows) with its
# description beside the programs in build/bin/, starts pellacore-bootsim on a pseudo-terminal
# listed as COM1, runs the update window (or, without a display, pellacore-update-cli) on it, and
# at the end compares what the simulated device received with the firmware padded with 0xFF.
# PELLACORE_BUILD_DIR names another, already built, build directory (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${PELLACORE_BUILD_DIR:-}" ]; then
  scripts/setup.sh
  scripts/build.sh
fi
build="${PELLACORE_BUILD_DIR:-build}"
build="$(cd "$build" 2>/dev/null && pwd)" || { echo "No build directory: run scripts/build.sh first." >&2; exit 1; }
bin="$build/bin"
demo="$build/demo"

readonly port=1
readonly page_bytes=512
readonly polls_before_reset=6          # the updater polls twice a second: the reset comes ~3 s after Begin Update
readonly firmware_name="Pellacore_AT_demo.bin"

for program in pellacore-bootsim pellacore-update; do
  [ -x "$bin/$program" ] || { echo "$bin/$program is missing: run scripts/build.sh first." >&2; exit 1; }
done

rm -rf "$demo"
mkdir -p "$demo/config" "$demo/tmp"
chmod 700 "$demo/tmp"
export XDG_CONFIG_HOME="$demo/config"
export TMPDIR="$demo/tmp"
config_dir="$XDG_CONFIG_HOME/Tolvenmark Systems/"

# The firmware and its description sit beside the program, where it looks for them: the demo
# release the Windows installer carries too.
bash installer/demo-release.sh "$bin"
firmware_bytes=$(stat -c %s "$bin/$firmware_name")

received="$demo/received.bin"
sim_log="$demo/bootsim.log"
sim_pid=""
updater_pid=""
stop() {
  if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
cleanup() {
  stop "$updater_pid"
  stop "$sim_pid"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The simulator's first line names its pseudo-terminal once COM$port is in the port list.
exec {sim_out}< <(exec "$bin/pellacore-bootsim" --attach "COM$port" --config-dir "$config_dir" \
  --polls "$polls_before_reset" --out "$received" --log "$sim_log" </dev/null)
sim_pid=$!
read -r -t 10 _ pty_path <&"$sim_out" || { echo "pellacore-bootsim did not start; see $sim_log" >&2; exit 1; }

cat <<EOF

  The simulated Pellacore AT boot loader listens on $pty_path, listed as COM$port
  (in ${config_dir}serialcomm.conf), at the pace of a 57600-baud line.

EOF

# Started in the background and waited for, so that a signal to this script ends it at once (a
# foreground child would hold the trap back until it ends by itself).
run_updater() {
  "$@" &
  updater_pid=$!
  wait "$updater_pid" || true
  updater_pid=""
}

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  cat <<EOF
  In the window: COM$port is selected. Press "Begin Update". About 3 seconds later the simulated
  device "presses its reset button" by itself and the 40 pages go over (about 5 seconds).
  Close the success box, then press "Done" to end the demo.
  The device's log: $sim_log

EOF
  run_updater "$bin/pellacore-update" "-C$port"
elif [ -x "$bin/pellacore-update-cli" ]; then
  echo "  No display: the same update from the terminal (pellacore-update-cli)."
  echo "  The simulated device presses its reset button about 3 seconds after the start."
  echo
  run_updater "$bin/pellacore-update-cli" --port "$port"
else
  echo "  No display: the update window needs one (set DISPLAY), and pellacore-update-cli is not built."
  exit 1
fi

# The simulator ends by itself once the end marker is in; its output then ends too.
read -r -t 3 -u "$sim_out" _ || true

echo
if [ ! -f "$received" ]; then
  echo "Result: the simulated device received no complete image (the update did not finish)."
  exit 1
fi
expected="$demo/expected.bin"
pad=$(( (page_bytes - firmware_bytes % page_bytes) % page_bytes ))
{ cat "$bin/$firmware_name"; head -c "$pad" /dev/zero | tr '\0' '\377'; } > "$expected"
if cmp -s "$received" "$expected"; then
  echo "Result: the simulated device received the firmware exactly ($firmware_bytes bytes + $pad bytes of 0xFF = $(( (firmware_bytes + pad) / page_bytes )) pages)."
else
  echo "Result: the image the simulated device received DIFFERS from the firmware padded with 0xFF:"
  cmp "$received" "$expected" || true
  exit 1
fi
