#!/usr/bin/env bash
# Runs a Windows program under wine with two COM ports of its prefix joined like a null-modem cable:
# socat links two pseudo-terminals, and $WINEPREFIX/dosdevices/com41 and com42 lead to them.
#   with-linked-ports.sh program.exe [arguments]
# The prefix is found as tests/windows/wine-run.sh finds it (PELLACORE_WINEPREFIX, else wineprefix
# beside the program's directory), and the program is started through that script.
#
# The program learns the ports from PELLACORE_LINKED_PORTS ("41 42"). It can hang the line up: when
# the file named by PELLACORE_HANGUP_REQUEST (a Windows path) appears, socat is stopped, so both
# ports lose their far end; a fresh pair is then linked under the same names and the file removed,
# which tells the program the ports work again. The links and socat go whatever way the program ends.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$1"
if [ -z "${PELLACORE_WINEPREFIX:-}" ]; then
  PELLACORE_WINEPREFIX="$(cd "$(dirname "$program")/.." && pwd)/wineprefix"
fi
export PELLACORE_WINEPREFIX
prefix="$PELLACORE_WINEPREFIX"
ports=(41 42)
work="$(mktemp -d "${TMPDIR:-/tmp}/pellacore-linked-ports.XXXXXX")"
request="$work/hangup"
supervisorPid=""

# Starts socat and waits until both ends are linked; false when they did not appear.
StartSocat() {
  socat -d -d "pty,raw,echo=0,link=$work/a" "pty,raw,echo=0,link=$work/b" </dev/null \
    >>"$work/socat.log" 2>&1 &
  socatPid=$!
  echo "$socatPid" >"$work/socat.pid"
  for _ in $(seq 200); do
    if [ -e "$work/a" ] && [ -e "$work/b" ]; then return 0; fi
    if ! kill -0 "$socatPid" 2>/dev/null; then break; fi
    sleep 0.05
  done
  echo "with-linked-ports.sh: socat did not link two pseudo-terminals:" >&2
  cat "$work/socat.log" >&2
  return 1
}

StopSocat() {
  if [ -n "${socatPid:-}" ]; then
    kill "$socatPid" 2>/dev/null || true
    wait "$socatPid" 2>/dev/null || true
  fi
  socatPid=""
  rm -f "$work/a" "$work/b" "$work/socat.pid"
}

# Keeps socat running in the background, and answers the program's hang-up requests.
Supervise() {
  trap 'StopSocat; exit 0' TERM
  StartSocat || exit 1
  touch "$work/ready"
  while true; do
    if [ -e "$request" ]; then
      StopSocat
      # A pair that cannot be made again still answers: the program then finds the ports gone.
      StartSocat || { rm -f "$request"; exit 1; }
      rm -f "$request"
    fi
    sleep 0.05
  done
}

cleanup() {
  exec >/dev/null 2>&1
  if [ -n "$supervisorPid" ]; then
    kill "$supervisorPid" 2>/dev/null || true
    wait "$supervisorPid" 2>/dev/null || true
  fi
  # A socat left behind by a supervisor that was killed outright.
  if [ -f "$work/socat.pid" ]; then kill "$(cat "$work/socat.pid")" 2>/dev/null || true; fi
  for port in "${ports[@]}"; do
    # Only a link of ours is removed: one that leads into our own directory.
    link="$prefix/dosdevices/com$port"
    if [ -L "$link" ] && [[ "$(readlink "$link")" == "$work/"* ]]; then rm -f "$link"; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The prefix and its wineserver, with the services that set up its devices, are there before the
# links are made: what wine does at its start comes first.
"$here/wine-run.sh" cmd /c exit </dev/null >/dev/null 2>&1

Supervise &
supervisorPid=$!
while [ ! -e "$work/ready" ]; do
  if ! kill -0 "$supervisorPid" 2>/dev/null; then exit 1; fi
  sleep 0.05
done
mkdir -p "$prefix/dosdevices"
ln -sfn "$work/a" "$prefix/dosdevices/com${ports[0]}"
ln -sfn "$work/b" "$prefix/dosdevices/com${ports[1]}"

# wine shows the root of the Linux file system as drive Z:.
export PELLACORE_HANGUP_REQUEST="Z:${request//\//\\}"
export PELLACORE_LINKED_PORTS="${ports[*]}"

# The shell's own notices (a program stopped by a signal) go nowhere: a write to a reader that has
# gone would end this script before it could clean up.
exec 3>&2 2>/dev/null
status=0
"$here/wine-run.sh" "$@" 2>&3 3>&- || status=$?
exit "$status"
