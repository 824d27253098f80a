# shellcheck shell=bash
# The checks of a firmware release shared by scripts/package-firmware.sh (Debian) and
# scripts/package-firmware-windows.sh (the Windows installer); sourced, not run.
#
#   check_firmware_release FIRMWARE_FILE "VERSION TEXT" ROOT
#
# Refuses (through the caller's refuse function, which exits 2) a version text that is not one line
# of printable characters or whose part after its last hyphen does not make a release version ("PLZK-
# AT-1.10" -> 1.10: it must start with a digit and hold only digits, letters and '.', '+' or '~'),
# a firmware file the programs would refuse (not a regular file, empty, over 16 MiB), a file name that
# is not a plain name, a description over the 64 KiB the programs read, and the demo firmware (by its name or by its content, against a fresh demo
# release made with ROOT/installer/demo-release.sh). Sets release_version, firmware_name,
# firmware_bytes and description_name.

readonly description_name="Pellacore_AT.txt"
readonly max_firmware_bytes=$((16 * 1024 * 1024))   # the programs refuse larger firmware
readonly max_description_bytes=$((64 * 1024))       # and a larger description

check_firmware_release() {
  local firmware="$1" version_text="$2" root="$3"
  # The version text is the description's first line: one line of printable characters.
  [[ "$version_text" =~ ^[[:print:]]+$ ]] ||
    refuse "the version text must be one line of printable characters, got '$version_text'"
  release_version="${version_text##*-}"
  [[ "$release_version" =~ ^[0-9][0-9A-Za-z.+~]*$ ]] ||
    refuse "cannot make a package version of '$version_text': its part after the last '-' ('$release_version')" \
      "must start with a digit and hold only digits, letters, '.', '+' and '~' (e.g. PLZK-AT-1.10 -> 1.10)"

  [ -f "$firmware" ] || refuse "$firmware is not a regular file"
  firmware_name="$(basename "$firmware")"
  # The name goes into the description line by line and into the package's file list: a plain name.
  if [[ ! "$firmware_name" =~ ^[A-Za-z0-9_][A-Za-z0-9_.+-]*$ ]] || [ "$firmware_name" = "$description_name" ]; then
    refuse "the firmware file's name '$firmware_name' must be made of letters, digits, '_', '.', '+' and '-'" \
      "and not be $description_name; rename the file"
  fi
  # The description written is the version text and the name, a line each.
  local description_bytes=$((${#version_text} + 1 + ${#firmware_name} + 1))
  [ "$description_bytes" -le "$max_description_bytes" ] ||
    refuse "the description would hold $description_bytes bytes, more than the 64 KiB the programs read;" \
      "shorten the version text"
  firmware_bytes="$(stat -L -c %s "$firmware")"
  [ "$firmware_bytes" -gt 0 ] || refuse "$firmware is empty"
  [ "$firmware_bytes" -le "$max_firmware_bytes" ] ||
    refuse "$firmware holds $firmware_bytes bytes, more than the 16 MiB a firmware can have"

  # The demo firmware (scripts/demo.sh, installer/demo-release.sh) is a made-up pattern for the
  # simulator and must never reach a real device. It is recognised by its name, Pellacore_AT_demo.bin,
  # and by its content, compared byte for byte with a fresh demo release, so a renamed copy is refused
  # too.
  local demo demo_name
  demo="$(mktemp -d)"
  bash "$root/installer/demo-release.sh" "$demo" >/dev/null
  demo_name="$(sed -n '2s/\r$//p' "$demo/$description_name")"
  if [ "$firmware_name" = "$demo_name" ] || cmp -s "$firmware" "$demo/$demo_name"; then
    rm -rf "$demo"
    refuse "$firmware is the demo firmware of scripts/demo.sh, made for the simulator: it is not packaged"
  fi
  rm -rf "$demo"
}
