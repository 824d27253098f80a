#!/usr/bin/env bash
# Runs a window test program under wine on an X display of its own, with serial lines linked as COM
# ports of the prefix:
#   window_session.sh [--device <Linux bin directory>] <program.exe> [arguments]
# - COM46: a line that nothing answers (one end of a pseudo-terminal pair of socat's, the other end
#   read by nobody), a device whose reset button is never pressed;
# - with --device, COM45: pellacore-bootsim (no pacing), which answers the third reset poll and, after
#   the end marker, writes the image it received to a file.
# The program learns them from PELLACORE_WINDOW_SILENT_PORT, PELLACORE_WINDOW_DEVICE_PORT and
# PELLACORE_WINDOW_DEVICE_IMAGE (a Windows path); it adds their SERIALCOMM values itself.
#
# The program runs in a wine prefix of its own (wineprefix-window, beside the program's directory),
# one session at a time: its wine server, whose desktop lives on this session's display, ends with
# the session, before the display. Xvfb picks a free display number itself.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
wine_run="$here/../wine-run.sh"
linux_bin=""
if [ "${1:-}" = "--device" ]; then
  linux_bin="$(cd "$2" && pwd)"
  shift 2
fi
program="$1"
export PELLACORE_WINEPREFIX="${PELLACORE_WINDOW_WINEPREFIX:-$(cd "$(dirname "$program")/.." && pwd)/wineprefix-window}"
prefix="$PELLACORE_WINEPREFIX"

# One session at a time in the prefix: the lock is held by flock alone, so nothing started here
# (Xvfb, wine's server) keeps it after the script has ended.
if [ -z "${PELLACORE_WINDOW_LOCKED:-}" ]; then
  mkdir -p "$(dirname "$prefix")"
  PELLACORE_WINDOW_LOCKED=1 exec flock -o "$prefix.session.lock" bash "$0" ${linux_bin:+--device "$linux_bin"} "$@"
fi

device_port=45                            # numbers no real port of the machine has
silent_port=46
work="$(mktemp -d "${TMPDIR:-/tmp}/pellacore-window.XXXXXX")"
xvfb_pid=""
socat_pid=""
sim_pid=""
server_started=""

cleanup() {
  set +e
  # The test program's windows and wine's own programs of this prefix go with its server.
  if [ -n "$server_started" ]; then
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null
    WINEPREFIX="$prefix" wineserver -w 2>/dev/null
  fi
  rm -f "$prefix/dosdevices/com$device_port" "$prefix/dosdevices/com$silent_port"
  for pid in "$sim_pid" "$socat_pid" "$xvfb_pid"; do
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "window_session.sh: $*" >&2
  for file in "$work"/*.log; do
    [ -f "$file" ] && { echo "--- ${file##*/}:"; cat "$file"; } >&2
  done
  exit 1
}
win_path() { printf 'Z:%s' "${1//\//\\}"; }

# Xvfb writes the display number once it takes connections.
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$work/display" </dev/null \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
until grep -qE '^[0-9]+$' "$work/display" 2>/dev/null; do
  kill -0 "$xvfb_pid" 2>/dev/null || { xvfb_pid=""; fail "Xvfb did not start"; }
  sleep 0.01
done
export PELLACORE_WINE_DISPLAY=":$(head -n1 "$work/display")"

# wine's server, its services and the desktop come up now, on this display, before any link of ours
# is made (wine's device setup must not meet a half-made port).
server_started=1
"$wine_run" cmd /c exit </dev/null >/dev/null 2>&1
# No window manager runs on the display: wine manages the windows itself (and draws their frames),
# instead of waiting for a manager's answer each time a window is hidden.
"$wine_run" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
mkdir -p "$prefix/dosdevices"

socat -d -d "pty,raw,echo=0,link=$work/silent" "pty,raw,echo=0,link=$work/silent-far" </dev/null \
  >"$work/socat.log" 2>&1 &
socat_pid=$!
until [ -e "$work/silent" ] && [ -e "$work/silent-far" ]; do
  kill -0 "$socat_pid" 2>/dev/null || { socat_pid=""; fail "socat did not link two pseudo-terminals"; }
  sleep 0.01
done
ln -sfn "$work/silent" "$prefix/dosdevices/com$silent_port"
export PELLACORE_WINDOW_SILENT_PORT="$silent_port"

if [ -n "$linux_bin" ]; then
  coproc SIM { exec "$linux_bin/pellacore-bootsim" --no-pacing --polls 3 --out "$work/received.bin" \
    --log "$work/sim.log"; }
  sim_pid=$SIM_PID
  line=""
  read -r line <&"${SIM[0]}" || fail "the simulator did not start"
  [[ "$line" == "pty "* ]] || fail "the simulator said '$line'"
  ln -sfn "${line#pty }" "$prefix/dosdevices/com$device_port"
  export PELLACORE_WINDOW_DEVICE_PORT="$device_port"
  export PELLACORE_WINDOW_DEVICE_IMAGE="$(win_path "$work/received.bin")"
fi

status=0
"$wine_run" "$@" </dev/null || status=$?
if [ "$status" -ne 0 ] && [ -n "$linux_bin" ]; then
  echo "--- sim.log:" >&2
  cat "$work/sim.log" >&2 || true
fi
exit "$status"
