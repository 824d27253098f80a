#!/usr/bin/env bash
# Writes the demo firmware release into a directory (scripts/demo.sh puts it beside the Linux
# programs, the installer beside the Windows ones), the description's lines ended the Windows way:
#   demo-release.sh <directory>
# Pellacore_AT.txt names the firmware file Pellacore_AT_demo.bin: 40 pages of 512 bytes, the last one
# part-filled.
set -euo pipefail
dir="$1"
readonly page_bytes=512
readonly firmware_bytes=$((40 * page_bytes - 300))
readonly firmware_name="Pellacore_AT_demo.bin"
mkdir -p "$dir"
perl -e 'binmode STDOUT; print map { chr(($_ * 37 + ($_ >> 9) * 11) & 0xFF) } 0 .. $ARGV[0] - 1' "$firmware_bytes" \
  >"$dir/$firmware_name"
printf 'DEMO-2.00\r\n%s\r\n' "$firmware_name" >"$dir/Pellacore_AT.txt"
