#!/usr/bin/env bash
# Whole runs of pellacore-update-cli.exe under wine against the Linux pellacore-bootsim, whose
# pseudo-terminal is linked as a COM port of the build's WINEPREFIX and listed in its SERIALCOMM key.
#   cli_e2e.sh <scenario> <Windows bin directory> <Linux bin directory>
# Scenarios: updated, wrong_version, no_description, port_not_offered, same_texts_as_linux,
# list_ports, several_devices, all_ports, device_missing.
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
second_port=36                            # the second device of the several-devices runs
second_value_name='\Device\PellacoreE2E2'
serialcomm='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
settings='HKCU\Software\Tolvenmark Systems\pellacore-update\Settings'
prompt="Press & release the Pellacore AT Reset button to start update."

work="$(mktemp -d)"
sim_pid=""                                # the simulator started last
sim_pids=()
linked=()                                 # "port value name" of each COM link made
hidden=()                                 # "value name<TAB>port" of each SERIALCOMM value taken out
cleanup() {
  local pid entry
  for pid in "${sim_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  for entry in "${hidden[@]}"; do
    "$wine_run" reg add "$serialcomm" /v "${entry%%$'\t'*}" /t REG_SZ /d "${entry#*$'\t'}" /f >/dev/null 2>&1 || true
  done
  for entry in "${linked[@]}"; do
    rm -f "$prefix/dosdevices/com${entry%% *}"
    "$wine_run" reg delete "$serialcomm" /v "${entry#* }" /f >/dev/null 2>&1 || true
  done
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

# Starts a simulator with the given options, its image to $work/<name>.bin and its log to
# $work/<name>.log, and links its line as COM<port>, listed under the given value name.
#   link_device <port> <value name> <name> [simulator options]
link_device() {
  local port="$1" value="$2" name="$3"
  shift 3
  "$linux_bin/pellacore-bootsim" --no-pacing --polls 3 --out "$work/$name.bin" --log "$work/$name.log" "$@" \
    >"$work/$name.pty" </dev/null &
  sim_pid=$!
  sim_pids+=("$sim_pid")
  local line=""
  # The simulator's first line, once its pseudo-terminal is there.
  for _ in $(seq 200); do
    line="$(head -n 1 "$work/$name.pty" 2>/dev/null)" || true
    if [[ "$line" == "pty "* ]] || ! kill -0 "$sim_pid" 2>/dev/null; then break; fi
    sleep 0.05
  done
  [[ "$line" == "pty "* ]] || fail "the simulator did not start: '$line' $(cat "$work/$name.log" 2>/dev/null)"
  ln -sfn "${line#pty }" "$prefix/dosdevices/com$port"
  linked+=("$port $value")
  "$wine_run" reg add "$serialcomm" /v "$value" /t REG_SZ /d "COM$port" /f >/dev/null 2>&1
}

# Waits for the simulator with that pid, which must end well (after an image).
device_ended() {
  local pid="$1" ended=0 kept=() other
  wait "$pid" || ended=$?
  for other in "${sim_pids[@]}"; do [ "$other" = "$pid" ] || kept+=("$other"); done
  sim_pids=("${kept[@]}")
  [ "$ended" -eq 0 ] || fail "the simulator ended with status $ended"
}

# The one device of most scenarios: COM$port, its image in $work/device.bin.
start_device() { link_device "$port" "$value_name" device "$@"; }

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
expect_line() { grep -qxF -- "$2" "$work/$1.txt" || fail "$1 lacks the line '$2': $(cat "$work/$1.txt")"; }

# The machine's own ports (wine lists each /dev/ttyS* as a COM port), taken out of SERIALCOMM for a
# run that takes every offered port, and put back by cleanup. HARDWARE lives in the wineserver's
# memory, and that server stays up across the scenario's programs.
hide_other_ports() {
  local name data
  while IFS=$'\t' read -r name data; do
    if [ "$name" = "$value_name" ] || [ "$name" = "$second_value_name" ]; then continue; fi
    hidden+=("$name"$'\t'"$data")
    wine_reg delete "$serialcomm" /v "$name" /f >/dev/null || fail "cannot take $name out of SERIALCOMM"
  done < <(wine_reg query "$serialcomm" | awk -F '    ' '$3 == "REG_SZ" { print $2 "\t" $4 }')
}

# Two devices at once: COM$port updates, COM$second_port answers another version. The arguments ask
# for them; each line of a device starts with its port, the summary has their rows in the order
# given by rows ("<port> <port>"), the failure's whole text stands under its port, and no port is
# remembered.
#   several_devices <rows> <program arguments>
several_devices() {
  local rows="$1"
  shift
  make_release "$work/app"
  expected_image "$work/app"
  wine_reg delete "$settings" /v ComPort /f >/dev/null || true
  link_device "$port" "$value_name" good
  local good_pid="$sim_pid"
  link_device "$second_port" "$second_value_name" wrong --version PLZK-AT-9.99
  run_cli "$work/app" "$@" --reset-timeout 20
  expect_status 1
  device_ended "$good_pid"
  cmp -s "$work/good.bin" "$work/expected.bin" || fail "COM$port received another image"
  [ ! -s "$work/wrong.bin" ] || fail "a page was sent to a device of the wrong version"

  local good="COM$port" wrong="COM$second_port"
  expect_line out "Firmware version  =  2.0.0.52"
  expect_line out "$good: Boot loader version  =  PLZK-AT-1.10"
  expect_line out "$good: The Pellacore AT Keyboard Wedge firmware has been successfully updated."
  expect_line err "$good: $prompt"
  expect_line err "$wrong: $prompt"
  expect_line err "$good: Sending firmware page  4  of  4"
  expect_line err "$wrong: Invalid version response from the Pellacore AT Keyboard Wedge."
  ! grep -q $'\e' "$work/out.txt" "$work/err.txt" || fail "escape sequences where no terminal is"

  # After the devices' lines, a blank line and the table, nothing else.
  local -A row_pattern=(
    ["$port"]="$good +- +updated +4/4 +[0-9]+:[0-9]{2} +0"
    ["$second_port"]="$wrong +- +failed +- +([0-9]+:[0-9]{2}|-) +1")
  local expected=("Port +Device path +Result +Pages +Time +Exit") summary=() n
  for n in $rows; do expected+=("${row_pattern[$n]}"); done
  mapfile -t summary < <(sed -n '/^$/,$p' "$work/out.txt" | sed 1d)
  [ "${#summary[@]}" -eq "${#expected[@]}" ] || fail "the summary is not ${#expected[@]} lines: $(cat "$work/out.txt")"
  for n in "${!expected[@]}"; do
    grep -qxE -- "${expected[$n]}" <<<"${summary[$n]}" \
      || fail "summary line $((n + 1)) is '${summary[$n]}', expected /${expected[$n]}/"
  done

  # The failure's whole message stands under its port, and only the failed device has one.
  grep -A 3 -xF "$wrong:" "$work/err.txt" >"$work/failure.txt" || fail "no failure under $wrong: $(cat "$work/err.txt")"
  expect_line failure "Invalid version response from the Pellacore AT Keyboard Wedge.     "
  expect_line failure "Firmware update terminated."
  ! grep -qxF "$good:" "$work/err.txt" || fail "a failure under $good: $(cat "$work/err.txt")"

  ! wine_reg query "$settings" /v ComPort >/dev/null || fail "a run of several devices remembered a port"
}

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
  device_ended "$sim_pid"
  cmp -s "$work/device.bin" "$work/expected.bin" || fail "the device received another image"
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
  [ ! -s "$work/device.bin" ] || fail "a page was sent to a device of the wrong version"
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
device_missing)
  # A port that is not there: the reason, then what to do from a terminal, which has no window's
  # buttons.
  make_release "$work/app"
  run_cli "$work/app" --device COM98 --reset-timeout 5
  expect_status 4
  expect_line err "Unable to open serial port COM98     "
  expect_in err "(COM98)"
  expect_in err "pellacore-update-cli --list-ports"
  ! grep -qF "Refresh Serial Ports" "$work/err.txt" || fail "the terminal names a window's button: $(cat "$work/err.txt")"
  ;;
list_ports)
  make_release "$work/app"
  start_device
  run_cli "$work/app" --list-ports
  expect_status 0
  expect_in out "COM$port  $value_name"
  ;;
several_devices)
  several_devices "$port $second_port" --port "$port" --port "$second_port"
  ;;
all_ports)
  # Every offered port, which are then only the two simulators, in the order of their numbers.
  hide_other_ports
  several_devices "$second_port $port" --all
  ;;
*)
  fail "no such scenario"
  ;;
esac
echo "PASS ($scenario)"
