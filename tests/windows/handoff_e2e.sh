#!/usr/bin/env bash
# The port hand-off with real window messages: pellacore-update-cli.exe under wine, the Linux
# pellacore-bootsim as the device on COM38, and companion stand-ins (pellacore-companion-win.exe)
# with windows on an Xvfb display of this test's own.
#   handoff_e2e.sh <scenario> <Windows bin directory> <companion program> <Linux bin directory>
# Scenarios:
#   released_and_taken_back  the companion holds COM38; the updater asks it to release the port,
#                            updates the device and gives the port back once. A window with a title
#                            that falls one letter short of the companion's, and a hidden window with
#                            the companion's title, are told nothing.
#   stays_busy               the port stays busy after the release was asked for: the update fails
#                            with "Unable to open serial port", and the companion still hears the
#                            return, once, after the release.
#
# wine does not make a COM port exclusive: a companion holding COM38 open does not make the updater's
# open fail. So "held by another program" is played by the prefix itself: while the companion holds
# the port, $WINEPREFIX/dosdevices/com38 is absent and the updater's open fails (file not found);
# the link to the simulator's pseudo-terminal is made the moment the companion has logged that it
# closed the port, well within the second the updater waits before its second open.
#
# The scenario runs in a wine prefix of its own (wineprefix-handoff beside bin/), so no other
# program's windows are involved and no other test sees the stand-ins' windows; its wine server (with
# the desktop on this test's display) is ended with the test, before the display.
set -euo pipefail
scenario="$1"
case "$scenario" in
released_and_taken_back | stays_busy) ;;
*) echo "handoff_e2e.sh: no scenario '$scenario'" >&2; exit 2 ;;
esac
windows_bin="$(cd "$2" && pwd)"
companion_exe="$3"
linux_bin="$(cd "$4" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
wine_run="$here/wine-run.sh"
prefix="$(dirname "$windows_bin")/wineprefix-handoff"
export PELLACORE_WINEPREFIX="$prefix"

# One scenario at a time in the prefix, whoever starts it: the lock is held by flock alone, so
# nothing this script starts (Xvfb, wine's server) can keep it after the script has ended.
if [ -z "${PELLACORE_HANDOFF_LOCKED:-}" ]; then
  mkdir -p "$(dirname "$prefix")"
  PELLACORE_HANDOFF_LOCKED=1 exec flock -o "$prefix.scenario.lock" bash "$0" "$@"
fi

port=38                                   # a number no real port of the machine has
link="$prefix/dosdevices/com$port"
# The windows that must be told nothing hold a port of their own, which leads nowhere.
bystander_port=39
bystander_link="$prefix/dosdevices/com$bystander_port"
value_name='\Device\PellacoreHandoff'
serialcomm='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
companion_title="tolvenmark quorvane - COM$port"     # companion title 1, in lower case, with more after it
near_miss_title="Tolvenmark Serial Test Progra"      # companion title 2 less its last letter
hidden_title="Tolvenmark Serial Test Program"        # companion title 2 itself, on a hidden window
# The stand-ins end by themselves after this, longer than ctest lets the test run: only the stand-ins
# of a test killed outright ever reach it.
companion_limit_ms=600000
poll_s=0.01

work="$(mktemp -d "${TMPDIR:-/tmp}/pellacore-handoff.XXXXXX")"
xvfb_pid=""
sim_pid=""
cli_pid=""
declare -A companion_pid=() companion_winpid=()

cleanup() {
  set +e
  [ -n "$cli_pid" ] && kill "$cli_pid" 2>/dev/null
  # The stand-ins, the updater and wine's own programs of this prefix all go with its server.
  if [ -n "$xvfb_pid" ]; then
    "$wine_run" reg delete "$serialcomm" /v "$value_name" /f >/dev/null 2>&1
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null
    WINEPREFIX="$prefix" wineserver -w 2>/dev/null
  fi
  for pid in "${companion_pid[@]}" "$cli_pid"; do
    [ -n "$pid" ] && wait "$pid" 2>/dev/null
  done
  rm -f "$link" "$bystander_link"
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "FAIL ($scenario): $*" >&2
  for file in "$work"/*.log "$work"/*.out "$work"/*.err; do
    [ -f "$file" ] && { echo "--- ${file##*/}:"; tr -d '\r' <"$file"; } >&2
  done
  exit 1
}
win_path() { printf 'Z:%s' "${1//\//\\}"; }
lines_of() { tr -d '\r' <"$1"; }

# Xvfb picks a free display and writes its number once it takes connections. With -terminate it
# also ends by itself once its last client has gone, should this script be killed outright.
start_display() {
  Xvfb -displayfd 3 -nolisten tcp -terminate -screen 0 1024x768x24 3>"$work/display" </dev/null \
    >"$work/xvfb.err" 2>&1 &
  xvfb_pid=$!
  until grep -qE '^[0-9]+$' "$work/display" 2>/dev/null; do
    kill -0 "$xvfb_pid" 2>/dev/null || { xvfb_pid=""; fail "Xvfb did not start"; }
    sleep "$poll_s"
  done
  PELLACORE_WINE_DISPLAY=":$(head -n1 "$work/display")"
  export PELLACORE_WINE_DISPLAY
  # wine's server, its services and the desktop come up now, on this display, before any link of
  # ours is made (wine's device setup must not meet a half-made port).
  "$wine_run" cmd /c exit </dev/null >/dev/null 2>&1
}

# The simulator serves on after an image (--repeat), so the companion can open the port again.
start_device() {
  coproc SIM { exec "$linux_bin/pellacore-bootsim" --repeat --no-pacing --polls 3 --out "$work/received.bin" \
    --log "$work/sim.log"; }
  # shellcheck disable=SC2153 # SIM_PID is set by coproc
  sim_pid=$SIM_PID
  local line=""
  read -r line <&"${SIM[0]}" || fail "the simulator did not start"
  [[ "$line" == "pty "* ]] || fail "the simulator said '$line'"
  pty="${line#pty }"
  mkdir -p "$prefix/dosdevices"
  ln -sfn "$pty" "$link"
  "$wine_run" reg add "$serialcomm" /v "$value_name" /t REG_SZ /d "COM$port" /f >/dev/null 2>&1
}

# start_companion <name> <port> <title> [--hidden]: a stand-in holding COM<port>, logging to
# $work/<name>.log.
start_companion() {
  local name="$1" held_port="$2" title="$3"
  shift 3
  "$wine_run" "$companion_exe" --title "$title" --port "$held_port" --log "$(win_path "$work/$name.log")" \
    --limit-ms "$companion_limit_ms" "$@" </dev/null >"$work/$name.out" 2>"$work/$name.err" &
  companion_pid[$name]=$!
  until grep -qs '^ready ' "$work/$name.out"; do
    kill -0 "${companion_pid[$name]}" 2>/dev/null || fail "the stand-in '$title' did not start"
    sleep "$poll_s"
  done
  companion_winpid[$name]="$(tr -d '\r' <"$work/$name.out" | sed -n 's/^ready COM[0-9]* pid \([0-9]*\)$/\1/p')"
}

# WM_CLOSE to each stand-in (taskkill without /F): it is queued behind every notice the updater
# posted, so once a stand-in has ended its log is complete.
close_companions() {
  local name
  for name in "${!companion_pid[@]}"; do
    "$wine_run" taskkill /PID "${companion_winpid[$name]}" </dev/null >/dev/null 2>&1 \
      || fail "taskkill could not reach the stand-in $name"
  done
  for name in "${!companion_pid[@]}"; do
    local status=0
    wait "${companion_pid[$name]}" || status=$?
    [ "$status" -eq 0 ] || fail "the stand-in $name ended with status $status"
    grep -q '^closed' "$work/$name.out" || fail "the stand-in $name did not end on WM_CLOSE"
  done
  companion_pid=()
}

# Firmware of 3 pages and 100 bytes beside a copy of the program, as an installation has them; the
# image the device must receive is the firmware padded with 0xFF to whole pages.
make_release() {
  app="$work/app"
  mkdir -p "$app"
  python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 29 + i // 256) & 0xFF for i in range(3 * 512 + 100)))' \
    >"$app/PellacoreAT.bin"
  printf '2.0.0.52\r\nPellacoreAT.bin\r\n' >"$app/Pellacore_AT.txt"
  cp "$windows_bin/pellacore-update-cli.exe" "$app/"
  { cat "$app/PellacoreAT.bin"; head -c $((4 * 512 - (3 * 512 + 100))) /dev/zero | tr '\0' '\377'; } \
    >"$work/expected.bin"
}

# The updater in the background, its output in $work/cli.out and cli.err.
start_updater() {
  (cd "$app" && exec "$wine_run" ./pellacore-update-cli.exe "-C$port") \
    </dev/null >"$work/cli.out" 2>"$work/cli.err" &
  cli_pid=$!
}

finish_updater() {
  cli_status=0
  wait "$cli_pid" || cli_status=$?
  cli_pid=""
}

# The hand-off notices a stand-in logged.
expect_log() {
  local name="$1"
  shift
  local expected
  expected="$(printf '%s\n' "$@")"
  [ "$(lines_of "$work/$name.log")" = "$expected" ] \
    || fail "the stand-in $name logged other notices than: ${*:-(none)}"
}

# A run killed outright (ctest's time limit) could not clean up: what it left in the prefix goes
# now, under the lock. (Its stand-ins also end at their time limit, and its Xvfb with wine's programs.)
WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1 || true
rm -f "$link" "$bystander_link"
# A new prefix is made before the display exists: making it ends every program of wine once, and
# Xvfb -terminate would end with the last of them, leaving the stand-ins no display.
if [ ! -f "$prefix/system.reg" ]; then
  PELLACORE_WINE_DISPLAY="" "$wine_run" cmd /c exit </dev/null >/dev/null 2>&1 || true
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1 || true
fi

start_display
make_release
start_device
start_companion companion "$port" "$companion_title"

case "$scenario" in
released_and_taken_back)
  ln -sfn /dev/null "$bystander_link"
  start_companion near_miss "$bystander_port" "$near_miss_title"
  start_companion hidden "$bystander_port" "$hidden_title" --hidden
  # The companion holds the port: to the updater the port cannot be opened (see above).
  rm -f "$link"
  start_updater
  until grep -qs "^release $port " "$work/companion.log"; do
    kill -0 "$cli_pid" 2>/dev/null || { finish_updater; fail "the updater ended (status $cli_status) without asking for COM$port"; }
    sleep "$poll_s"
  done
  # The companion has let go: the port can be opened again.
  ln -sfn "$pty" "$link"
  finish_updater
  [ "$cli_status" -eq 0 ] || fail "the updater ended with status $cli_status"
  grep -qF "The Pellacore AT Keyboard Wedge firmware has been successfully updated." "$work/cli.out" \
    || fail "the updater did not report the update"
  until grep -qs "image written" "$work/sim.log"; do
    kill -0 "$sim_pid" 2>/dev/null || fail "the simulator ended before it stored the image"
    sleep "$poll_s"
  done
  cmp -s "$work/received.bin" "$work/expected.bin" || fail "the device received another image than the padded firmware"
  close_companions
  expect_log companion "release $port message 0x8065 closed" "return $port message 0x8065 opened"
  expect_log near_miss
  expect_log hidden
  ;;
stays_busy)
  # The port stays busy after the companion let go (another program has it): no link at all.
  rm -f "$link"
  start_updater
  finish_updater
  [ "$cli_status" -eq 4 ] || fail "the updater ended with status $cli_status, expected 4 (port unusable)"
  grep -qF "Unable to open serial port COM$port     " "$work/cli.err" || fail "the updater did not report the busy port"
  [ ! -s "$work/received.bin" ] || fail "the device received pages"
  close_companions
  # The return comes after the failed second open; the companion's own reopen fails here too,
  # since the port is still busy, so only the notice itself is compared.
  lines_of "$work/companion.log" | sed -E 's/^(return [0-9]+ message 0x8065) .*/\1/' >"$work/notices"
  [ "$(cat "$work/notices")" = "$(printf 'release %s message 0x8065 closed\nreturn %s message 0x8065' "$port" "$port")" ] \
    || fail "the companion logged other notices than one release and then one return"
  ;;
esac
echo "PASS ($scenario)"
