#!/usr/bin/env bash
# Runs a Windows test program under wine with an X display of its own (Xvfb), for what wine gives a
# program only with a display: a console whose modes can be read and set.
#   with-display.sh program.exe [arguments]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# wine-run.sh gives wine no display unless PELLACORE_WINE_DISPLAY names one.
exec xvfb-run -a -s "-nolisten tcp" \
  bash -c 'PELLACORE_WINE_DISPLAY="$DISPLAY" exec bash "$0" "$@"' "$here/wine-run.sh" "$@"
