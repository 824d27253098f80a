#!/usr/bin/env bash
# Runs a Windows program under wine in the WINEPREFIX of its build directory: ctest's emulator for
# the Windows build, and the tests' way to start the programs.
#   wine-run.sh program.exe [arguments]
# The prefix is build-windows/wineprefix (PELLACORE_WINEPREFIX overrides it), made on first use under
# a lock; its wineserver stays up for a minute after the last program, so the next start is quick.
set -euo pipefail
program="$1"
if [ -z "${PELLACORE_WINEPREFIX:-}" ]; then
  # The build directory is the one above bin/ or tests/, where the programs are.
  PELLACORE_WINEPREFIX="$(cd "$(dirname "$program")/.." && pwd)/wineprefix"
fi
export WINEPREFIX="$PELLACORE_WINEPREFIX"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml=d"
# Console programs need no display: none is given unless a test names one (PELLACORE_WINE_DISPLAY),
# so no window of wine's own can appear or wait.
if [ -n "${PELLACORE_WINE_DISPLAY:-}" ]; then export DISPLAY="$PELLACORE_WINE_DISPLAY"; else unset DISPLAY; fi
# Under a lock, as tests start side by side: the prefix is made once, and a new server's first
# program starts wine's own services, which live as long as the server and must not hold a test's
# standard streams (ctest waits until every holder of its pipe has gone) nor the lock.
mkdir -p "$WINEPREFIX"
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i </dev/null >/dev/null 2>&1 9>&-
    wineserver -w
  fi
  if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$WINEPREFIX.lock"
exec wine "$@"
