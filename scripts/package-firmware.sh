#!/usr/bin/env bash
# Builds the Debian package of one firmware release, pellacore-at-firmware_<version>_all.deb:
#
#   scripts/package-firmware.sh FIRMWARE_FILE "VERSION TEXT" [OUTPUT_DIR]   (default: dist/)
#
# The package installs, beside the programs in /usr/lib/pellacore-update/, the firmware file under its
# own name and the description Pellacore_AT.txt the programs read (line 1: the version text shown in
# the window; line 2: the firmware file's name). It depends on pellacore-update. Every release has the
# same package name, so a newer one replaces the older through a normal upgrade, old firmware file
# included.
#
# The package version is the version text's part after its last hyphen ("PLZK-AT-1.10" -> 1.10,
# "PLZK-AT-2.0b" -> 2.0b, "3.1" -> 3.1): it must start with a digit and hold only digits, letters and
# '.', '+' or '~', so that dpkg orders the releases as their numbers do. dpkg compares the digits
# as numbers and reads a missing number at the end as 0, so a version it would take for another
# spelling of the same one is refused too: a number with a leading zero ("01.10" is 1.10), and an
# end of '.', '+', '~' ("1." is 1.0) or of a letter and a lone 0 ("2.0b0" is 2.0b). A text without
# such a part is refused (exit 2), as are a description the programs would refuse (over 64 KiB), a
# firmware file they would refuse (empty, over 16 MiB, not a regular file), a file name that is not
# a plain name, and the demo firmware. The package's dates are SOURCE_DATE_EPOCH, else the last
# commit's, so that a package made again from a commit has the same bytes. Prints the package's
# path on its last line.
set -euo pipefail
usage() {
  echo "usage: package-firmware.sh FIRMWARE_FILE \"VERSION TEXT\" [OUTPUT_DIR]" >&2
  exit 2
}
refuse() {
  echo "package-firmware.sh: $*" >&2
  exit 2
}
if [ $# -lt 2 ] || [ $# -gt 3 ]; then usage; fi
firmware="$1"
version_text="$2"
root="$(cd "$(dirname "$0")/.." && pwd)"
out_dir="${3:-$root/dist}"

readonly package="pellacore-at-firmware"
readonly maintainer="Tolvenmark Systems <support@tolvenmark.example>"
readonly program_dir="usr/lib/pellacore-update"
umask 022

# shellcheck source-path=SCRIPTDIR source=firmware-release-checks.sh
source "$root/scripts/firmware-release-checks.sh"
check_firmware_release "$firmware" "$version_text" "$root"
version="$release_version"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# One spelling per version for dpkg, so that two releases never get versions it takes as equal.
if [[ "$version" =~ (^|[^0-9])0[0-9] ]]; then
  refuse "cannot make a package version of '$version_text': dpkg reads the numbers of '$version' without" \
    "their leading zeros, so it would equal the version written without them; write the numbers without leading zeros"
fi
if [[ "$version" =~ [.+~]$ ]]; then
  refuse "cannot make a package version of '$version_text': dpkg reads '$version' as '${version}0'; end it with a digit or a letter"
fi
if [[ "$version" =~ [A-Za-z]0$ ]]; then
  refuse "cannot make a package version of '$version_text': dpkg reads '$version' as '${version%0}'; leave out the last 0"
fi

for tool in dpkg-deb gzip md5sum; do
  command -v "$tool" >/dev/null || { echo "package-firmware.sh: $tool is missing: run scripts/setup.sh." >&2; exit 1; }
done

stage="$scratch/stage"
mkdir -p "$stage/$program_dir" "$stage/DEBIAN"
# The file's own date is kept: the window shows it beside the firmware's name.
cp -p "$firmware" "$stage/$program_dir/$firmware_name"
chmod 0644 "$stage/$program_dir/$firmware_name"
printf '%s\n%s\n' "$version_text" "$firmware_name" >"$stage/$program_dir/$description_name"

# The changelog's date and the archive's times: SOURCE_DATE_EPOCH, else the last commit's (as in
# package-deb.sh), so that packing the same firmware from a commit again gives the same package;
# the current time outside a git checkout. dpkg-deb clamps the files' times to it, so without
# SOURCE_DATE_EPOCH it is never earlier than the firmware file's own date, which stays as it is.
firmware_epoch="$(stat -L -c %Y "$firmware")"
epoch="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}"
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && [ "$firmware_epoch" -gt "$epoch" ]; then
  epoch="$firmware_epoch"
fi
doc="$stage/usr/share/doc/$package"
mkdir -p "$doc"
cat >"$doc/copyright" <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: $package
Upstream-Contact: $maintainer

Files: *
Copyright: $(date -u -d "@$epoch" +%Y) Tolvenmark Systems, Inc.
License: Tolvenmark-proprietary
 All rights reserved. This firmware is distributed by Tolvenmark Systems, Inc. for the
 Pellacore AT Keyboard Wedge only.
EOF
cat <<EOF | gzip -9n >"$doc/changelog.gz"
$package ($version) unstable; urgency=medium

  * Firmware release $version_text ($firmware_name, $firmware_bytes bytes).

 -- $maintainer  $(LC_ALL=C date -u -R -d "@$epoch")
EOF

cat >"$stage/DEBIAN/control" <<EOF
Package: $package
Version: $version
Architecture: all
Maintainer: $maintainer
Installed-Size: $(du -sk --apparent-size "$stage/usr" | cut -f1)
Depends: pellacore-update
Section: misc
Priority: optional
Description: firmware $version_text for the Pellacore AT Keyboard Wedge
 The firmware release $version_text of the Pellacore AT Keyboard Wedge by
 Tolvenmark Systems, with the description file the updater reads. Installed
 beside the updater's programs, it is the firmware that pellacore-update and
 pellacore-update-cli send to the device.
EOF
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod -R go-w "$stage"

mkdir -p "$out_dir"
deb="$out_dir/${package}_${version}_all.deb"
SOURCE_DATE_EPOCH="$epoch" dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
