#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need. Quick when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev libgl-dev libserialport-dev libxcb1-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool imagemagick socat tmux
  g++-mingw-w64-x86-64-posix wine wine64 nsis  # the Windows build, its tests under wine, its installer
  clang-14 libclang-rt-14-dev llvm-14  # the fuzz targets (libFuzzer) and the sanitizer build
  clang-format-14  # the layout of .clang-format, for changed lines (git clang-format-14)
  fonts-dejavu-core fonts-dejavu-extra fonts-urw-base35
  dpkg-dev lintian inotify-tools  # scripts/package-*.sh (dpkg-shlibdeps, dpkg-buildflags) and their test
  qt6-svg-dev desktop-file-utils appstream man-db groff  # the icon rendered from its SVG; the desktop files' checks
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
