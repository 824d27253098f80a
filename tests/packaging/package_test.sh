#!/usr/bin/env bash
# Checks the Debian packages as a user meets them (scripts/test.sh runs this as its packaging step):
#
#   tests/packaging/package_test.sh
#
# - scripts/package-deb.sh builds pellacore-update_<version>_<arch>.deb: its version is the programs'
#   own, its programs are stripped, in /usr/lib/pellacore-update/ with relative links in /usr/bin,
#   and it carries neither the simulator nor the benchmark nor any firmware;
# - scripts/package-firmware.sh turns version texts into package versions, and refuses texts it
#   cannot turn or that dpkg would take for another spelling of a version, unusable firmware files,
#   a description over 64 KiB and the demo firmware (exit 2, no package); the same firmware packed
#   twice gives the same bytes, its own date kept;
# - both packages unpacked with dpkg -x into a root of their own: pellacore-update-cli, started
#   through its /usr/bin link, finds the description and firmware beside its real file and updates
#   pellacore-bootsim on a pseudo-terminal, which receives the firmware exactly; the window, also
#   through its link (offscreen), opens that description and firmware;
# - installed with dpkg into a root and admin directory of their own (unprivileged, no maintainer
#   scripts run), a newer firmware package replaces the older one, old firmware file included, and
#   removing it leaves the programs alone;
# - lintian reports no tag beyond those of tests/packaging/lintian-expected.txt.
#
# The simulator comes from build/bin (scripts/build.sh), else from the package's own build-deb/bin.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"

readonly port=7
readonly page_bytes=512
readonly program_dir="usr/lib/pellacore-update"
# Generous guards against a hung program only; a whole update takes about a second.
readonly run_limit_s=120
readonly start_limit_s=60

for tool in dpkg-deb dpkg-query lintian inotifywait readelf perl timeout; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing: run scripts/setup.sh" >&2; exit 1; }
done

work="$(mktemp -d)"
# The processes this test started and has not reaped yet.
sim_pid=""
window_pid=""
inotify_pid=""
stop() {   # <pid>: ends it when still running, and reaps it
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  stop "$window_pid"
  stop "$inotify_pid"
  stop "$sim_pid"
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Shows a file a failed check left behind.
show() {
  echo "---- $1" >&2
  cat "$1" >&2 || true
}

# --- building -----------------------------------------------------------------------------------
dist="$work/dist"
if ! scripts/package-deb.sh "$dist" >"$work/package-deb.log" 2>&1; then
  show "$work/package-deb.log"
  echo "FAIL: scripts/package-deb.sh failed" >&2
  exit 1
fi
deb="$(tail -n 1 "$work/package-deb.log")"

sim="$root/build/bin/pellacore-bootsim"
[ -x "$sim" ] || sim="$root/build-deb/bin/pellacore-bootsim"

# Test firmware: a pattern of its own (not the demo's), the last page part-filled so that the 0xFF
# filling of the page image shows in what the device receives.
make_firmware() {   # <file> <bytes> <seed>
  perl -e 'binmode STDOUT; print map { chr(($_ * 29 + $ARGV[1] + ($_ >> 9)) & 0xFF) } 0 .. $ARGV[0] - 1' "$2" "$3" >"$1"
}
mkdir -p "$work/fw"
old_fw="$work/fw/Pellacore_AT_1.10.bin"
new_fw="$work/fw/Pellacore_AT_1.11.bin"
make_firmware "$old_fw" $((5 * page_bytes + 100)) 1
make_firmware "$new_fw" $((6 * page_bytes + 7)) 2
package_firmware() {   # <firmware> <version text> -> the package's path
  scripts/package-firmware.sh "$1" "$2" "$dist" | tail -n 1
}
# Without SOURCE_DATE_EPOCH, as a person runs it.
package_firmware_into() {   # <firmware> <output directory> -> the package's path, version text PLZK-AT-1.12
  env -u SOURCE_DATE_EPOCH scripts/package-firmware.sh "$1" PLZK-AT-1.12 "$2" | tail -n 1
}
old_deb="$(package_firmware "$old_fw" PLZK-AT-1.10)"
new_deb="$(package_firmware "$new_fw" PLZK-AT-1.11)"

# --- package-firmware.sh: versions and refusals ---------------------------------------------------
# version text | package version
while IFS='|' read -r text version; do
  got="$(dpkg-deb --field "$(scripts/package-firmware.sh "$old_fw" "$text" "$work/versions" | tail -n 1)" Version)"
  [ "$got" = "$version" ] || fail "version text '$text' gave package version '$got', not '$version'"
done <<'EOF'
PLZK-AT-1.10|1.10
PLZK-AT-2.0b|2.0b
PLZK-AT-1.10+fix~rc1|1.10+fix~rc1
3.1|3.1
EOF

bash installer/demo-release.sh "$work/demo" >/dev/null
cp "$work/demo/Pellacore_AT_demo.bin" "$work/fw/renamed_demo.bin"
: >"$work/fw/empty.bin"
cp "$old_fw" "$work/fw/with space.bin"
mkdir -p "$work/fw/other"
cp "$old_fw" "$work/fw/other/Pellacore_AT_demo.bin"
# firmware | version text | what the message says
while IFS='|' read -r firmware text message; do
  rm -rf "$work/refused"
  status=0
  scripts/package-firmware.sh "$firmware" "$text" "$work/refused" >/dev/null 2>"$work/refusal.err" || status=$?
  if [ "$status" -ne 2 ] || ! grep -qF -- "$message" "$work/refusal.err"; then
    fail "package-firmware.sh '$firmware' '$text': exit $status, expected 2 saying '$message'"
    show "$work/refusal.err"
  fi
  ! compgen -G "$work/refused/*.deb" >/dev/null || fail "package-firmware.sh '$text' left a package after refusing"
done <<EOF
$old_fw|PLZK-AT|cannot make a package version of 'PLZK-AT'
$old_fw|PLZK-AT-v1.10|cannot make a package version
$old_fw|PLZK-AT-1.10-|cannot make a package version
$old_fw||one line of printable characters
$work/demo/Pellacore_AT_demo.bin|DEMO-2.00|is the demo firmware
$work/fw/renamed_demo.bin|PLZK-AT-1.10|is the demo firmware
$work/fw/other/Pellacore_AT_demo.bin|PLZK-AT-1.10|is the demo firmware
$work/fw/empty.bin|PLZK-AT-1.10|is empty
$work/fw/with space.bin|PLZK-AT-1.10|rename the file
$work/fw|PLZK-AT-1.10|is not a regular file
$work/fw/missing.bin|PLZK-AT-1.10|is not a regular file
EOF
status=0
scripts/package-firmware.sh "$old_fw" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "package-firmware.sh without a version text: exit $status, expected 2"

# dpkg compares numbers as numbers and takes a missing last number for 0: a version text whose
# package version dpkg would take for another spelling of the same one is refused.
# version text | what the message says
while IFS='|' read -r text message; do
  rm -rf "$work/refused"
  status=0
  scripts/package-firmware.sh "$old_fw" "$text" "$work/refused" >/dev/null 2>"$work/refusal.err" || status=$?
  if [ "$status" -ne 2 ] || ! grep -qF -- "$message" "$work/refusal.err"; then
    fail "package-firmware.sh version text '$text': exit $status, expected 2 saying '$message'"
    show "$work/refusal.err"
  fi
done <<'EOF'
PLZK-AT-01.10|without leading zeros
PLZK-AT-1.010|without leading zeros
PLZK-AT-1.10+fix~rc01|without leading zeros
PLZK-AT-1.|end it with a digit or a letter
PLZK-AT-1.10~|end it with a digit or a letter
PLZK-AT-2.0b0|leave out the last 0
EOF

# The description (version text and firmware file name, each with its line feed) may hold 64 KiB,
# as much as the programs read; one byte more is refused.
version_text_for() {   # <description bytes> -> a version text that gives old_fw's description that size
  local name filler frame="PLZK-AT--1.10"
  name="$(basename "$old_fw")"
  filler=$(($1 - ${#name} - 2 - ${#frame}))
  printf 'PLZK-AT-%s-1.10' "$(head -c "$filler" /dev/zero | tr '\0' X)"
}
largest="$(scripts/package-firmware.sh "$old_fw" "$(version_text_for 65536)" "$work/largest" 2>"$work/largest.err" |
  tail -n 1 || true)"
if [ ! -f "$largest" ]; then
  fail "package-firmware.sh refused a description of 64 KiB"
  show "$work/largest.err"
else
  size="$(dpkg-deb --contents "$largest" | awk '$6 ~ /\/Pellacore_AT\.txt$/ { print $3 }')"
  [ "$size" = 65536 ] || fail "the 64 KiB description was packed with $size bytes"
fi
rm -rf "$work/refused"
status=0
scripts/package-firmware.sh "$old_fw" "$(version_text_for 65537)" "$work/refused" >/dev/null 2>"$work/refusal.err" ||
  status=$?
if [ "$status" -ne 2 ] || ! grep -qF "more than the 64 KiB the programs read" "$work/refusal.err"; then
  fail "package-firmware.sh with a description of 64 KiB and a byte: exit $status, expected 2"
  show "$work/refusal.err"
fi
! compgen -G "$work/refused/*.deb" >/dev/null || fail "package-firmware.sh left a package of a description over 64 KiB"

# Packed again a second later from the same commit, the same firmware file gives the same bytes,
# and it keeps its own date, whether that is before or after the commit's.
cp "$old_fw" "$work/fw/Pellacore_AT_1.12.bin"
touch -d '2020-01-02 03:04:05' "$work/fw/Pellacore_AT_1.12.bin"
for firmware in "$work/fw/Pellacore_AT_1.12.bin" "$new_fw"; do
  rm -rf "$work/again1" "$work/again2"
  first="$(package_firmware_into "$firmware" "$work/again1")"
  sleep 1.1
  second="$(package_firmware_into "$firmware" "$work/again2")"
  cmp -s "$first" "$second" || fail "$(basename "$firmware") packed twice gave packages that differ"
  stamp="$(dpkg-deb --contents "$first" | awk -v name="/$(basename "$firmware")" \
    'substr($6, length($6) - length(name) + 1) == name { print $4 " " $5 }')"
  [ "$stamp" = "$(date -r "$firmware" '+%Y-%m-%d %H:%M')" ] ||
    fail "$(basename "$firmware") was packed with the date '$stamp', not its own, $(date -r "$firmware" '+%Y-%m-%d %H:%M')"
done

# --- the packages' fields and files ---------------------------------------------------------------
field() { dpkg-deb --field "$1" "$2"; }
# A path of the package's file list, without the leading "." and a link's target.
contents() { dpkg-deb --contents "$1" | awk '{ sub(/^\./, "", $6); print $6 ($7 == "->" ? " -> " $8 : "") }'; }
contents "$deb" >"$work/deb.list"
dpkg-deb --contents "$deb" >"$work/deb.contents"

[ "$(field "$deb" Package)" = pellacore-update ] || fail "package name: $(field "$deb" Package)"
[ "$(field "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture: $(field "$deb" Architecture)"
[ "$(basename "$deb")" = "pellacore-update_$(field "$deb" Version)_$(dpkg --print-architecture).deb" ] ||
  fail "package file name $(basename "$deb")"
for library in libqt6core6 libqt6widgets6 libserialport0 libxcb1 libc6; do
  field "$deb" Depends | grep -q "\b$library\b" || fail "Depends lacks $library: $(field "$deb" Depends)"
done
for program in pellacore-update pellacore-update-cli; do
  grep -qx "/usr/bin/$program -> ../lib/pellacore-update/$program" "$work/deb.list" ||
    fail "/usr/bin/$program is not a relative link to /$program_dir/$program"
  grep -qE "^-rwxr-xr-x root/root .* \./$program_dir/$program\$" "$work/deb.contents" ||
    fail "/$program_dir/$program is not an executable owned by root"
done
if grep -E 'pellacore-(bootsim|bench)|Pellacore_AT|\.bin$' "$work/deb.list"; then
  fail "the program package carries the simulator, the benchmark or firmware"
fi
grep -v '^/usr/' "$work/deb.list" | grep -vx '/' && fail "files outside /usr"

[ "$(field "$old_deb" Package)" = pellacore-at-firmware ] || fail "firmware package name: $(field "$old_deb" Package)"
[ "$(field "$old_deb" Architecture)" = all ] || fail "firmware architecture: $(field "$old_deb" Architecture)"
[ "$(field "$old_deb" Depends)" = pellacore-update ] || fail "firmware Depends: $(field "$old_deb" Depends)"
contents "$old_deb" | grep -v '/$' >"$work/fw.list"
diff -u - "$work/fw.list" <<EOF || fail "the firmware package's files differ from those expected"
/$program_dir/Pellacore_AT.txt
/$program_dir/Pellacore_AT_1.10.bin
/usr/share/doc/pellacore-at-firmware/changelog.gz
/usr/share/doc/pellacore-at-firmware/copyright
EOF

# --- an update through the unpacked packages ------------------------------------------------------
xroot="$work/xroot"
dpkg -x "$deb" "$xroot"
dpkg -x "$old_deb" "$xroot"
for program in pellacore-update pellacore-update-cli; do
  if readelf -S --wide "$xroot/$program_dir/$program" | grep -qE '\.(debug_[a-z]+|symtab) '; then
    fail "$program carries debug information or a symbol table"
  fi
done
printf 'PLZK-AT-1.10\nPellacore_AT_1.10.bin\n' | cmp -s - "$xroot/$program_dir/Pellacore_AT.txt" ||
  { fail "the firmware package's description"; show "$xroot/$program_dir/Pellacore_AT.txt"; }

# The programs' own version is the package's.
cli_version="$("$xroot/usr/bin/pellacore-update-cli" --version)"
[ "$cli_version" = "pellacore-update-cli $(field "$deb" Version)" ] ||
  fail "package version $(field "$deb" Version), program says '$cli_version'"

# A configuration of the test's own: its port list, settings and temporary files, no system ones.
export XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/no-system-config" TMPDIR="$work/tmp"
mkdir -p "$XDG_CONFIG_HOME" "$TMPDIR"
chmod 700 "$TMPDIR"

# Runs an update of the simulated device, listed as COM$port, with the terminal program of a root;
# what the device received must be the firmware padded with 0xFF to whole pages.
update_through() {   # <root> <firmware> <what>
  local install="$1" firmware="$2" what="$3" received="$work/received.bin" sim_out status=0 pty
  rm -f "$received"
  exec {sim_out}< <(exec "$sim" --attach "COM$port" --config-dir "$XDG_CONFIG_HOME/Tolvenmark Systems/" \
    --no-pacing --polls 2 --out "$received" --log "$work/sim.log" </dev/null)
  sim_pid=$!
  if ! read -r -t "$start_limit_s" _ pty <&"$sim_out"; then
    fail "$what: pellacore-bootsim did not start"
    show "$work/sim.log"
    return
  fi
  timeout "$run_limit_s" "$install/usr/bin/pellacore-update-cli" --port "$port" \
    >"$work/cli.out" 2>"$work/cli.err" || status=$?
  # After the end marker the simulator writes what it received and ends by itself; after a failed
  # update it would wait on.
  if [ "$status" -eq 0 ]; then read -r -t "$run_limit_s" -u "$sim_out" _ || true; fi
  stop "$sim_pid"
  sim_pid=""
  exec {sim_out}<&-
  local firmware_bytes pad
  firmware_bytes=$(stat -c %s "$firmware")
  pad=$(( (page_bytes - firmware_bytes % page_bytes) % page_bytes ))
  { cat "$firmware"; head -c "$pad" /dev/zero | tr '\0' '\377'; } >"$work/expected.bin"
  if [ "$status" -ne 0 ] || ! cmp -s "$received" "$work/expected.bin"; then
    fail "$what: exit $status, or the device ($pty) did not receive the firmware exactly"
    show "$work/cli.out"
    show "$work/cli.err"
    show "$work/sim.log"
  fi
}
update_through "$xroot" "$old_fw" "update with the unpacked packages"
grep -qF "Firmware version  =  PLZK-AT-1.10" "$work/cli.out" || fail "the update did not show the firmware's version"

# The window reads the description and checks the firmware when it starts: both opens must happen in
# the installed program directory, though it was started through /usr/bin.
inotifywait -m -e open --format '%f' "$xroot/$program_dir" >"$work/opened" 2>"$work/inotify.err" &
inotify_pid=$!
for ((i = 0; i < start_limit_s * 10; i++)); do
  grep -q "Watches established" "$work/inotify.err" && break
  sleep 0.1
done
QT_QPA_PLATFORM=offscreen "$xroot/usr/bin/pellacore-update" >"$work/window.log" 2>&1 &
window_pid=$!
for ((i = 0; i < start_limit_s * 10; i++)); do
  grep -qx Pellacore_AT.txt "$work/opened" && grep -qx Pellacore_AT_1.10.bin "$work/opened" && break
  kill -0 "$window_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -qx Pellacore_AT.txt "$work/opened" || ! grep -qx Pellacore_AT_1.10.bin "$work/opened"; then
  fail "the window started through /usr/bin/pellacore-update did not open the installed description and firmware"
  show "$work/opened"
  show "$work/window.log"
fi
stop "$window_pid"
stop "$inotify_pid"
window_pid=""
inotify_pid=""

# --- installed with dpkg: a newer firmware replaces the older -------------------------------------
droot="$work/droot"
mkdir -p "$droot/var/lib/dpkg/info" "$droot/var/lib/dpkg/updates"
: >"$droot/var/lib/dpkg/status"
# The libraries the programs need are the host's, unknown to this admin directory: hence
# --force-depends for the program package alone.
dpkg_root() { HOME="$work" dpkg --force-not-root --root="$droot" --log=/dev/null "$@" >>"$work/dpkg.log" 2>&1; }
dpkg_root --force-depends -i "$deb" || fail "dpkg -i of the program package"
dpkg_root -i "$old_deb" || fail "dpkg -i of firmware 1.10"
dpkg_root -i "$new_deb" || fail "dpkg -i of firmware 1.11 over 1.10"
[ "$(dpkg-query --admindir="$droot/var/lib/dpkg" -W -f '${Version} ${db:Status-Abbrev}' pellacore-at-firmware)" = "1.11 ii " ] ||
  { fail "firmware 1.11 is not the installed firmware package"; show "$work/dpkg.log"; }
ls "$droot/$program_dir" >"$work/droot.list"
diff -u - "$work/droot.list" <<EOF || fail "after the upgrade the program directory holds other files than expected"
Pellacore_AT.txt
Pellacore_AT_1.11.bin
pellacore-update
pellacore-update-cli
EOF
update_through "$droot" "$new_fw" "update after the firmware upgrade"
grep -qF "Firmware version  =  PLZK-AT-1.11" "$work/cli.out" || fail "after the upgrade the update did not show PLZK-AT-1.11"
dpkg_root -r pellacore-at-firmware || fail "dpkg -r of the firmware package"
[ "$(ls "$droot/$program_dir")" = "$(printf 'pellacore-update\npellacore-update-cli')" ] ||
  fail "removing the firmware package left or took other files: $(ls "$droot/$program_dir")"

# --- lintian --------------------------------------------------------------------------------------
# Errors and warnings (lintian's default level); every tag must be in the expected list.
lintian --fail-on none "$deb" "$old_deb" >"$work/lintian.out" 2>"$work/lintian.err" ||
  { fail "lintian did not run"; show "$work/lintian.err"; }
sed -nE 's/^[EW]: [^ ]+: ([^ ]+).*/\1/p' "$work/lintian.out" | LC_ALL=C sort -u >"$work/lintian.tags"
sed -e 's/#.*//' -e 's/[[:space:]]//g' tests/packaging/lintian-expected.txt | { grep -v '^$' || true; } |
  LC_ALL=C sort -u >"$work/lintian.expected"
unexpected="$(LC_ALL=C comm -23 "$work/lintian.tags" "$work/lintian.expected" | tr '\n' ' ')"
if [ -n "$unexpected" ]; then
  fail "lintian tags not in tests/packaging/lintian-expected.txt: $unexpected"
  show "$work/lintian.out"
fi
stale="$(LC_ALL=C comm -13 "$work/lintian.tags" "$work/lintian.expected" | tr '\n' ' ')"
[ -z "$stale" ] || echo "note: expected lintian tags no longer reported (remove them from the list): $stale"

if [ "$failures" -gt 0 ]; then
  echo "packaging: $failures check(s) failed" >&2
  exit 1
fi
echo "packaging: $(basename "$deb"), $(basename "$old_deb") and $(basename "$new_deb") pass"
