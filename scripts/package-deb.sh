#!/usr/bin/env bash
# Builds the Debian package of the updater, pellacore-update_<version>_<arch>.deb:
#
#   scripts/package-deb.sh [OUTPUT_DIR]      (default: dist/ of the repository)
#
# From a Release build of its own in build-deb/ (the compiler and linker flags of dpkg-buildflags, with
# Debian's hardening), made with CMake's default generator, Unix Makefiles (the other builds use Ninja,
# so both generators build the tree: make, unlike Ninja, makes no directory a custom command's output
# needs), installed with `cmake --install` into a staging root and stripped, then packed with
# dpkg-deb: no debian/ directory and no maintainer scripts (Debian's triggers refresh the desktop and
# icon caches). The version is the CMake project's; the shared library dependencies come from
# dpkg-shlibdeps. Prints the package's path on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out_dir="${1:-$root/dist}"

readonly package="pellacore-update"
readonly maintainer="Tolvenmark Systems <support@tolvenmark.example>"
readonly build_dir="$root/build-deb"
readonly stage="$build_dir/staging"
# Files made by the packer are not group-writable whatever the caller's umask (lintian checks modes).
umask 022

for tool in cmake make strip dpkg-deb dpkg-shlibdeps dpkg-buildflags gzip; do
  command -v "$tool" >/dev/null || { echo "package-deb.sh: $tool is missing: run scripts/setup.sh." >&2; exit 1; }
done

# Debian's flags (hardening included); -g is left out, since the package carries stripped programs.
# CMake reads no CPPFLAGS, so they go with CXXFLAGS. The Release configuration adds only -DNDEBUG,
# so Debian's -O2 stands.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g dpkg-buildflags --get "$1"; }
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# A build-deb/ that another generator made is made again.
if [ -f "$build_dir/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Unix Makefiles' "$build_dir/CMakeCache.txt"; then
  rm -rf "$build_dir"
fi
cmake -S . -B "$build_dir" -G "Unix Makefiles" "${launcher[@]}" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")"
arch="$(dpkg --print-architecture)"
[ -n "$version" ] || { echo "package-deb.sh: no project version in $build_dir/CMakeCache.txt" >&2; exit 1; }

rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build_dir" >/dev/null
programs=("$stage/usr/lib/$package/pellacore-update" "$stage/usr/lib/$package/pellacore-update-cli")
# Stripped as Debian's own packages are: symbols, debug information and the compiler's .comment.
strip --remove-section=.comment --remove-section=.note "${programs[@]}"

# The changelog's date: SOURCE_DATE_EPOCH, else the last commit's, so that rebuilding a commit gives
# the same package; the current time outside a git checkout.
epoch="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}"
doc="$stage/usr/share/doc/$package"
mkdir -p "$doc"
cat >"$doc/copyright" <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: $package
Upstream-Contact: $maintainer

Files: *
Copyright: $(date -u -d "@$epoch" +%Y) Tolvenmark Systems, Inc.
License: Tolvenmark-proprietary
 All rights reserved. This program is distributed by Tolvenmark Systems, Inc. for updating the
 firmware of the Pellacore AT Keyboard Wedge.
EOF
# A native package (its version has no Debian revision) carries its changelog as changelog.gz,
# compressed without a name or time stamp so the package is reproducible.
cat <<EOF | gzip -9n >"$doc/changelog.gz"
$package ($version) unstable; urgency=medium

  * Release $version of the Pellacore AT Keyboard Wedge firmware updater.

 -- $maintainer  $(LC_ALL=C date -u -R -d "@$epoch")
EOF

# dpkg-shlibdeps wants a debian/control of a source package to read; a minimal one in a scratch
# directory stands for it.
shlib_dir="$build_dir/shlibdeps"
rm -rf "$shlib_dir"
mkdir -p "$shlib_dir/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" >"$shlib_dir/debian/control"
depends="$(cd "$shlib_dir" && dpkg-shlibdeps -O "${programs[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
[ -n "$depends" ] || { echo "package-deb.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

installed_kib="$(du -sk --apparent-size "$stage" | cut -f1)"
mkdir -p "$stage/DEBIAN"
cat >"$stage/DEBIAN/control" <<EOF
Package: $package
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $installed_kib
Depends: $depends
Section: utils
Priority: optional
Description: firmware updater for the Pellacore AT Keyboard Wedge
 Updates the firmware of the Pellacore AT Keyboard Wedge, a keyboard wedge by
 Tolvenmark Systems, over its serial "RS-232 & Prog" port. The technician picks
 the serial port, starts the update and presses the device's reset button; the
 updater wakes and unlocks the boot loader, checks its version, sends the
 firmware page by page and reports the result.
 .
 This package holds the update window (pellacore-update, Qt 6) and the terminal
 program (pellacore-update-cli). The firmware itself comes in a separate
 firmware package (pellacore-at-firmware), which installs its description file
 and firmware image beside the programs in /usr/lib/pellacore-update/.
EOF
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod -R go-w "$stage"

mkdir -p "$out_dir"
deb="$out_dir/${package}_${version}_${arch}.deb"
# The same date clamps the files' times in the archive.
SOURCE_DATE_EPOCH="$epoch" dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
