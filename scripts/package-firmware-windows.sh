#!/usr/bin/env bash
# Builds the Windows installer of one firmware release, pellacore-update-setup-<version>.exe:
#
#   scripts/package-firmware-windows.sh FIRMWARE_FILE "VERSION TEXT" [OUTPUT_DIR]   (default: dist/)
#
# The installer is the one the Windows build makes (installer/pellacore-update.nsi: both programs,
# the program's icon, a Start-menu shortcut, an "Apps & features" entry, "run now" on its last page),
# with this release beside the programs in place of the demo's: the firmware file under its own name
# and the description Pellacore_AT.txt the programs read (line 1: the version text; line 2: the
# firmware file's name; Windows line ends). <version> is the version text's part after its last
# hyphen, as in the Debian package of scripts/package-firmware.sh, and the same releases are refused
# (exit 2): see scripts/firmware-release-checks.sh.
#
# The programs come from the Windows build (scripts/build-windows.sh), build-windows/ or the folder
# in PELLACORE_WINDOWS_BUILD_DIR. Prints the installer's path on its last line.
set -euo pipefail
usage() {
  echo "usage: package-firmware-windows.sh FIRMWARE_FILE \"VERSION TEXT\" [OUTPUT_DIR]" >&2
  exit 2
}
refuse() {
  echo "package-firmware-windows.sh: $*" >&2
  exit 2
}
if [ $# -lt 2 ] || [ $# -gt 3 ]; then usage; fi
firmware="$1"
version_text="$2"
root="$(cd "$(dirname "$0")/.." && pwd)"
out_dir="${3:-$root/dist}"
build="${PELLACORE_WINDOWS_BUILD_DIR:-$root/build-windows}"

# shellcheck source-path=SCRIPTDIR source=firmware-release-checks.sh
source "$root/scripts/firmware-release-checks.sh"
check_firmware_release "$firmware" "$version_text" "$root"

built="$build/installer/files"
icon="$build/installer/pellacore-update.ico"
for file in "$built/pellacore-update.exe" "$built/pellacore-update-cli.exe" "$icon"; do
  [ -f "$file" ] || { echo "package-firmware-windows.sh: $file is missing: run scripts/build-windows.sh first." >&2; exit 1; }
done
command -v makensis >/dev/null || { echo "package-firmware-windows.sh: makensis is missing: run scripts/setup.sh." >&2; exit 1; }
program_version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$program_version" ] || { echo "package-firmware-windows.sh: no project version in $build/CMakeCache.txt" >&2; exit 1; }
# VIProductVersion takes four numbers.
IFS=. read -r -a numbers <<<"$program_version"
while [ "${#numbers[@]}" -lt 4 ]; do numbers+=(0); done
file_version="$(IFS=.; echo "${numbers[*]:0:4}")"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
stage="$scratch/files"
mkdir -p "$stage"
cp "$built/pellacore-update.exe" "$built/pellacore-update-cli.exe" "$stage/"
# The file's own date is kept: the window shows it beside the firmware's name.
cp -p "$firmware" "$stage/$firmware_name"
printf '%s\r\n%s\r\n' "$version_text" "$firmware_name" >"$stage/$description_name"

mkdir -p "$out_dir"
setup="$(cd "$out_dir" && pwd)/pellacore-update-setup-$release_version.exe"
makensis -V2 -WX "-DVERSION=$program_version" "-DFILE_VERSION=$file_version" "-DFILES=$stage" \
  "-DFIRMWARE=$firmware_name" "-DOUTFILE=$setup" "-DICON=$icon" "$root/installer/pellacore-update.nsi" >&2
echo "$setup"
