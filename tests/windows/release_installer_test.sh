#!/usr/bin/env bash
# scripts/package-firmware-windows.sh: the demo firmware (also renamed) and firmware the programs
# would refuse are refused with exit status 2 and no installer; a real release gives
# pellacore-update-setup-<version>.exe, which installs that release beside the programs and removes
# it again as the build's own installer does (installer_test.sh, whose checks it reuses).
#   release_installer_test.sh <Windows build directory> <program version> <wine prefix>
set -euo pipefail
build="$1"
program_version="$2"
prefix="$3"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
export PELLACORE_WINDOWS_BUILD_DIR="$build"
package="$root/scripts/package-firmware-windows.sh"

bash "$root/installer/demo-release.sh" "$work/demo" >/dev/null
cp "$work/demo/Pellacore_AT_demo.bin" "$work/renamed_demo.bin"
: >"$work/empty.bin"
perl -e 'binmode STDOUT; print map { chr(($_ * 13 + 5) & 0xFF) } 0 .. 2999' >"$work/Pellacore_AT_1_10.bin"
refused=(
  "$work/demo/Pellacore_AT_demo.bin|PLZK-AT-1.10|the demo firmware"
  "$work/renamed_demo.bin|PLZK-AT-1.10|the demo firmware renamed"
  "$work/empty.bin|PLZK-AT-1.10|an empty firmware file"
  "$work/missing.bin|PLZK-AT-1.10|a firmware file that is not there"
  "$work/Pellacore_AT_1_10.bin|PLZK-AT-one|a version text without a version"
)
for entry in "${refused[@]}"; do
  IFS='|' read -r firmware text what <<<"$entry"
  status=0
  "$package" "$firmware" "$text" "$work/refused" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "$what: exit status $status, expected 2: $(cat "$work/err")"
  [ -z "$(ls -A "$work/refused" 2>/dev/null)" ] || fail "$what: an installer was made"
done

"$package" "$work/Pellacore_AT_1_10.bin" "PLZK-AT-1.10" "$work/dist" >"$work/out" 2>"$work/err" \
  || fail "the release was refused: $(cat "$work/err")"
setup="$work/dist/pellacore-update-setup-1.10.exe"
[ "$(tail -n 1 "$work/out")" = "$setup" ] || fail "the last line is not the installer's path: $(cat "$work/out")"
[ -f "$setup" ] || fail "no $setup"

# What the installer must install: the build's programs and this release.
mkdir -p "$work/files"
cp "$build/installer/files/pellacore-update.exe" "$build/installer/files/pellacore-update-cli.exe" "$work/files/"
cp "$work/Pellacore_AT_1_10.bin" "$work/files/"
printf 'PLZK-AT-1.10\r\nPellacore_AT_1_10.bin\r\n' >"$work/files/Pellacore_AT.txt"
bash "$here/installer_test.sh" keeps_settings "$setup" "$work/files" Pellacore_AT_1_10.bin "$program_version" "$prefix"
