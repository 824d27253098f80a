#!/usr/bin/env bash
# Whole runs of pellacore-update-cli.exe under wine against the Linux pellacore-bootsim, whose
# pseudo-terminal is linked as a COM port of the build's WINEPREFIX and listed in its SERIALCOMM key.
#   cli_e2e.sh <scenario> <Windows bin directory> <Linux bin directory>
# Scenarios: updated, wrong_version, no_description, port_not_offered, same_texts_as_linux,
# list_ports.
# Each runs in a fresh directory that holds a copy of the program beside its description and
# firmware, as an installation would.
set -euo pipefail
scenario="$1"
windows_bin="$(cd "$2" && pwd)"
linux_bin="$(cd "$3" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
wine_run="$here/wine-run.sh"
export PELLACORE_WINEPREFIX="${PELLACORE_WINEPREFIX:-$(dirname "$windows_bin")/wineprefix}"
prefix="$PELLACORE_WINEPREFIX"

port=37                                   # a number no real port of the machine has
value_name='\Device\PellacoreE2E'
serialcomm='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
settings='HKCU\Software\Tolvenmark Systems\pellacore-update\Settings'
prompt="Press & release the Pellacore AT Reset button to start update."

work="$(mktemp -d)"
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -f "$prefix/dosdevices/com$port"
  "$wine_run" reg delete "$serialcomm" /v "$value_name" /f >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL ($scenario): $*" >&2; exit 1; }
wine_reg() { "$wine_run" reg "$@" 2>/dev/null | tr -d '\r'; }

# Firmware of 3 pages and 100 bytes, every byte value present; the image the device must receive is
# it padded with 0xFF to whole pages.
make_release() {
  local dir="$1"
  mkdir -p "$dir"
  python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 31 + i // 512) & 0xFF for i in range(3 * 512 + 100)))' \
    >"$dir/PellacoreAT.bin"
  printf '2.0.0.52\r\nPellacoreAT.bin\r\n' >"$dir/Pellacore_AT.txt"
  cp "$windows_bin/pellacore-update-cli.exe" "$dir/"
}

expected_image() {
  cp "$1/PellacoreAT.bin" "$work/expected.bin"
  python3 -c 'import sys; sys.stdout.buffer.write(b"\xff" * (4 * 512 - (3 * 512 + 100)))' >>"$work/expected.bin"
}

# Starts the simulator with the given options and links its line as COM$port.
start_device() {
  coproc SIM { exec "$linux_bin/pellacore-bootsim" --no-pacing --polls 3 --out "$work/received.bin" \
    --log "$work/sim.log" "$@"; }
  sim_pid=$SIM_PID
  local line=""
  read -r -t 10 line <&"${SIM[0]}" || fail "the simulator did not start: $(cat "$work/sim.log" 2>/dev/null)"
  [[ "$line" == "pty "* ]] || fail "the simulator said '$line'"
  ln -sfn "${line#pty }" "$prefix/dosdevices/com$port"
  "$wine_run" reg add "$serialcomm" /v "$value_name" /t REG_SZ /d "COM$port" /f >/dev/null 2>&1
}

# Runs the copied program in its directory; its output lands in $work/out, $work/err, its status in $status.
run_cli() {
  local dir="$1"
  shift
  status=0
  (cd "$dir" && "$wine_run" ./pellacore-update-cli.exe "$@") >"$work/out" 2>"$work/err" </dev/null || status=$?
  tr -d '\r' <"$work/out" >"$work/out.txt"
  tr -d '\r' <"$work/err" >"$work/err.txt"
}

expect_status() { [ "$status" -eq "$1" ] || fail "exit status $status, expected $1; stdout: $(cat "$work/out.txt"); stderr: $(cat "$work/err.txt")"; }
expect_in() { grep -qF -- "$2" "$work/$1.txt" || fail "$1 lacks '$2': $(cat "$work/$1.txt")"; }

case "$scenario" in
updated)
  # In a directory whose name is not ASCII: the program's own directory must survive the way from
  # the system's UTF-16 names to the files it opens.
  app="$work/Prüfstand Ø/app"
  make_release "$app"
  expected_image "$app"
  wine_reg delete "$settings" /v ComPort /f >/dev/null || true
  start_device
  run_cli "$app" "-C$port" --reset-timeout 20
  expect_status 0
  expect_in out "Firmware version  =  2.0.0.52"
  expect_in out "Boot loader version  =  PLZK-AT-1.10"
  expect_in out "The Pellacore AT Keyboard Wedge firmware has been successfully updated.     "
  expect_in err "$prompt"
  wait "$sim_pid" || fail "the simulator ended with status $?"
  sim_pid=""
  cmp -s "$work/received.bin" "$work/expected.bin" || fail "the device received another image"
  stored="$(wine_reg query "$settings" /v ComPort)"
  grep -qiE "ComPort[[:space:]]+REG_DWORD[[:space:]]+0x0*$(printf '%x' "$port")\b" <<<"$stored" \
    || fail "ComPort is not COM$port in the registry: $stored"
  ;;
wrong_version)
  make_release "$work/app"
  start_device --version PLZK-AT-9.99
  run_cli "$work/app" "-C$port" --reset-timeout 20
  expect_status 1
  expect_in err "Invalid version response from the Pellacore AT Keyboard Wedge.     "
  [ ! -s "$work/received.bin" ] || fail "a page was sent to a device of the wrong version"
  ;;
no_description)
  make_release "$work/app"
  rm "$work/app/Pellacore_AT.txt"
  start_device
  run_cli "$work/app" "-C$port" --reset-timeout 5
  expect_status 3
  ;;
port_not_offered)
  make_release "$work/app"
  start_device
  run_cli "$work/app" -C99 --reset-timeout 5
  expect_status 4
  expect_in err "COM99 is not offered (offered: "
  expect_in err "COM$port"
  ;;
same_texts_as_linux)
  # The Linux program against its own simulator, then the Windows one: the same lines, but for the
  # port's description (a device path there, a device object here).
  make_release "$work/app"
  mkdir -p "$work/config"
  coproc LINUX_SIM { exec "$linux_bin/pellacore-bootsim" --no-pacing --polls 3 --attach COM5 \
    --config-dir "$work/config/Tolvenmark Systems" --log "$work/linux-sim.log"; }
  linux_sim_pid=$LINUX_SIM_PID
  read -r -t 10 _ <&"${LINUX_SIM[0]}" || fail "the Linux simulator did not start"
  linux_status=0
  XDG_CONFIG_HOME="$work/config" TMPDIR="$work" "$linux_bin/pellacore-update-cli" -C5 --reset-timeout 20 \
    --description "$work/app/Pellacore_AT.txt" >"$work/linux-out.txt" 2>"$work/linux-err.txt" </dev/null || linux_status=$?
  wait "$linux_sim_pid" 2>/dev/null || true
  [ "$linux_status" -eq 0 ] || fail "the Linux program failed: $(cat "$work/linux-err.txt")"
  start_device
  run_cli "$work/app" "-C$port" --reset-timeout 20
  expect_status 0
  normalise() { sed -E 's/^Serial port  =  COM[0-9]+.*$/Serial port  =  (port)/' "$1"; }
  diff <(normalise "$work/linux-out.txt") <(normalise "$work/out.txt") >"$work/diff" \
    || fail "standard output differs from the Linux program's: $(cat "$work/diff")"
  diff <(normalise "$work/linux-err.txt") <(normalise "$work/err.txt") >"$work/diff" \
    || fail "standard error differs from the Linux program's: $(cat "$work/diff")"
  ;;
list_ports)
  make_release "$work/app"
  start_device
  run_cli "$work/app" --list-ports
  expect_status 0
  expect_in out "COM$port  $value_name"
  ;;
*)
  fail "no such scenario"
  ;;
esac
echo "PASS ($scenario)"
