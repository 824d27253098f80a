#!/usr/bin/env bash
# The installer under wine: a silent installation into a folder whose name has blanks, the installed
# files, Start-menu shortcut and "Apps & features" entry, the installed terminal program run from
# there, and the silent removal the entry's QuietUninstallString asks for.
#   installer_test.sh <scenario> <setup.exe> <files directory> <firmware file name> <version>
#                     <wine prefix>
# The files directory holds what the installer was built from (programs, description, firmware).
# Scenarios:
#   keeps_settings    the removal leaves the user's settings key alone
#   removes_settings  the removal with /REMOVESETTINGS takes the settings key too
#
# The scenario runs in a wine prefix of its own (made on first use), with a wine server that ends
# with its last program (no -p): the uninstaller copies itself to a temporary folder and runs the
# copy, and `wineserver -w` waits for that copy.
set -euo pipefail
scenario="$1"
case "$scenario" in
keeps_settings) remove_switch="" ;;
removes_settings) remove_switch=" /REMOVESETTINGS" ;;
*) echo "installer_test.sh: no scenario '$scenario'" >&2; exit 2 ;;
esac
setup="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
files="$(cd "$3" && pwd)"
firmware="$4"
version="$5"
prefix="$6"

# One scenario at a time in the prefix, whoever starts it; the lock is held by flock alone, so no
# program of wine's that outlives this script keeps it.
if [ -z "${PELLACORE_INSTALLER_LOCKED:-}" ]; then
  mkdir -p "$(dirname "$prefix")"
  PELLACORE_INSTALLER_LOCKED=1 exec flock -o "$prefix.scenario.lock" bash "$0" "$@"
fi

export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No menu entries of the host for the shortcut, no downloads of wine's own add-ons.
export WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml=d"
unset DISPLAY

install_dir='C:\Pellacore Test\Update Tools'
install_unix="$prefix/drive_c/Pellacore Test/Update Tools"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\PellacoreUpdate'
settings_key='HKCU\Software\Tolvenmark Systems\pellacore-update'
product="Pellacore AT Keyboard Wedge Update"
shortcut="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$product.lnk"
installed=(pellacore-update.exe pellacore-update-cli.exe Pellacore_AT.txt "$firmware")

work="$(mktemp -d "${TMPDIR:-/tmp}/pellacore-installer.XXXXXX")"

# Programs of wine get no standard stream of this script (ctest waits for every holder of its pipe).
run_wine() { wine "$@" </dev/null >>"$work/wine.out" 2>>"$work/wine.err"; }
# reg.exe's answer, without carriage returns; false when the key or value is not there.
reg_query() { wine reg query "$@" </dev/null 2>/dev/null | tr -d '\r'; }

# Takes away what a scenario may leave in the prefix: the installation, its entry, the settings.
reset_prefix() {
  if [ -f "$prefix/system.reg" ]; then
    run_wine reg delete "$uninstall_key" /f
    run_wine reg delete 'HKCU\Software\Tolvenmark Systems' /f
    wineserver -w
  fi
  rm -rf "$prefix/drive_c/Pellacore Test" "$shortcut"
}
cleanup() {
  set +e
  reset_prefix
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "FAIL ($scenario): $*" >&2
  for file in "$work"/*.out "$work"/*.err; do
    [ -s "$file" ] && { echo "--- ${file##*/}:"; tr -d '\r' <"$file"; } >&2
  done
  exit 1
}

# A command line run as Windows runs one: through a batch file, so its quotes reach cmd as written.
run_command_line() {
  printf '@%s\r\n@exit /b %%errorlevel%%\r\n' "$1" >"$work/run.bat"
  local status=0
  run_wine cmd /c "$(printf 'Z:%s' "${work//\//\\}")\\run.bat" || status=$?
  # The uninstaller's copy (and anything else started) ends before the server does.
  wineserver -w
  return "$status"
}

# The value of a REG_SZ of the uninstall entry.
entry_value() {
  reg_query "$uninstall_key" /v "$1" | sed -n "s/^ *$1 *REG_SZ *//p"
}

# The prefix is made once, under the lock wine-run.sh takes for the same purpose.
if [ ! -f "$prefix/system.reg" ]; then
  (flock 9; [ -f "$prefix/system.reg" ] || { wineboot -i </dev/null >/dev/null 2>&1 9>&-; wineserver -w; }) \
    9>"$prefix.lock"
fi
# A run killed outright (ctest's time limit) could not clean up after itself.
reset_prefix || true

# --- The silent installation ---
run_command_line "\"$(printf 'Z:%s' "${setup//\//\\}")\" /S /D=$install_dir" || fail "the installer ended with status $?"
for file in "${installed[@]}"; do
  cmp -s "$files/$file" "$install_unix/$file" || fail "$file is not installed as built"
done
[ -f "$install_unix/uninstall.exe" ] || fail "no uninstaller in the installation folder"
[ -f "$shortcut" ] || fail "no Start-menu shortcut"

[ "$(entry_value DisplayName)" = "$product" ] || fail "DisplayName: '$(entry_value DisplayName)'"
[ "$(entry_value DisplayVersion)" = "$version" ] || fail "DisplayVersion: '$(entry_value DisplayVersion)'"
[ "$(entry_value Publisher)" = "Tolvenmark Systems" ] || fail "Publisher: '$(entry_value Publisher)'"
[ "$(entry_value UninstallString)" = "\"$install_dir\\uninstall.exe\"" ] \
  || fail "UninstallString: '$(entry_value UninstallString)'"
quiet_uninstall="$(entry_value QuietUninstallString)"
[ "$quiet_uninstall" = "\"$install_dir\\uninstall.exe\" /S" ] || fail "QuietUninstallString: '$quiet_uninstall'"

# The installed terminal program: its version, and the description and firmware beside it, which it
# reads before it looks for the port (COM99, which no prefix offers: status 4).
wine "$install_dir\\pellacore-update-cli.exe" --version </dev/null >"$work/version.out" 2>>"$work/wine.err" \
  || fail "pellacore-update-cli.exe --version failed"
[ "$(tr -d '\r' <"$work/version.out")" = "pellacore-update-cli $version" ] \
  || fail "--version printed '$(tr -d '\r' <"$work/version.out")'"
status=0
wine "$install_dir\\pellacore-update-cli.exe" -C99 </dev/null >"$work/cli.out" 2>"$work/cli.err" || status=$?
[ "$status" -eq 4 ] || fail "the installed program ended with status $status, expected 4 (no such port)"
grep -qF "Firmware file  =  $firmware" "$work/cli.out" || fail "the installed program did not find the firmware"
grep -qF "Firmware version  =  $(sed -n '1s/\r$//p' "$files/Pellacore_AT.txt")" "$work/cli.out" || fail "the installed program did not read the description"

# --- The user's settings, as the programs keep them, then the silent removal ---
run_wine reg add "$settings_key\\Settings" /v ComPort /t REG_DWORD /d 7 /f || fail "could not write the settings"
run_command_line "$quiet_uninstall$remove_switch" || fail "the uninstaller ended with status $?"

[ ! -e "$install_unix" ] || fail "the installation folder is still there: $(ls -A "$install_unix")"
[ ! -e "$shortcut" ] || fail "the Start-menu shortcut is still there"
! reg_query "$uninstall_key" >/dev/null || fail "the uninstall entry is still there"
case "$scenario" in
keeps_settings)
  reg_query "$settings_key\\Settings" /v ComPort | grep -qiE 'ComPort +REG_DWORD +0x0*7$' \
    || fail "the settings are gone"
  ;;
removes_settings)
  ! reg_query "$settings_key" >/dev/null || fail "the settings are still there"
  ;;
esac
echo "PASS ($scenario)"
