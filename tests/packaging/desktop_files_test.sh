#!/usr/bin/env bash
# Checks the desktop files of the Linux installation (packaging/, cmake/DesktopFiles.cmake):
#   desktop_files_test.sh <repository> <build directory>
#
# - the desktop entry and the AppStream metadata pass their validators without a warning;
# - both man pages render through man and groff without a warning, and the terminal program's page
#   names every option its --help lists (a page that falls behind the program fails here);
# - the metadata's release and the man pages carry the program's version;
# - an installation (DESTDIR) puts every file in its place and passes appstreamcli validate-tree;
# - the icon's PNGs exist at every theme size, with those dimensions and a transparent corner, and
#   look like the icon the window draws in code (src/gui/AppIcon.cpp), so the SVG cannot drift;
# - the bash completion completes options, offered ports (from a port list of its own), device
#   paths and file names, sourced in a bash of its own.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <repository> <build directory>" >&2
  exit 2
fi
src_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
packaging="$src_dir/packaging"
cli="$build_dir/bin/pellacore-update-cli"
renderer="$build_dir/packaging/render-app-icon"
icon_sizes=(16 24 32 48 64 128 256)
# Root mean square difference (0..1) allowed between the SVG's rendering and the window's drawing:
# antialiasing differs a little (0.003 at most); a shape moved by a pixel or a colour a shade
# darker gives 0.015 and more.
max_icon_rmse=0.01

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for tool in desktop-file-validate appstreamcli man groff identify compare; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing; run scripts/setup.sh" >&2; exit 1; }
done
[ -x "$cli" ] || { echo "FAIL: $cli is missing; build first" >&2; exit 1; }
help=$("$cli" --help)
version=$("$cli" --version | awk '{ print $NF }')

# --- desktop entry and AppStream metadata -------------------------------------------------------
desktop="$packaging/com.tolvenmark.PellacoreUpdate.desktop"
metainfo="$packaging/com.tolvenmark.PellacoreUpdate.metainfo.xml"
# Hints count: a category the menus show twice is a fault the validator only hints at.
if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
  fail "desktop-file-validate $desktop:"$'\n'"$out"
fi
if ! out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || grep -qE '^[EW]:' <<<"$out"; then
  fail "appstreamcli validate $metainfo:"$'\n'"$out"
fi
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"
grep -q '<launchable type="desktop-id">com.tolvenmark.PellacoreUpdate.desktop</launchable>' "$metainfo" ||
  fail "metainfo does not launch com.tolvenmark.PellacoreUpdate.desktop"

# --- man pages ----------------------------------------------------------------------------------
for page in pellacore-update.1 pellacore-update-cli.1; do
  file="$packaging/man/$page"
  if ! out=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null) || [ -n "$out" ]; then
    fail "man -l $page warns:"$'\n'"$out"
  fi
  if ! out=$(groff -ww -z -man "$file" 2>&1) || [ -n "$out" ]; then
    fail "groff -man $page warns:"$'\n'"$out"
  fi
  grep -q "^\.TH .* \"${page%.1} $version\"" "$file" || fail "$page does not carry version $version"
  gz="$build_dir/man/$page.gz"
  if [ ! -f "$gz" ] || ! gzip -dc "$gz" | cmp -s - "$file"; then
    fail "$gz is missing or is not $page compressed"
  fi
done

# An option is written \-\-name in the page's source (a plain '-' would be a hyphen there). Each
# option of --help must be the tag of an entry (the line after .TP), not merely named in a sentence;
# "\-q" must not match inside "\-\-quiet", nor "\-\-log" inside "\-\-logfile".
has_entry() {
  local page=$1 option=$2 pattern
  pattern=$(sed 's/-/\\\\-/g' <<<"$option")
  awk '/^\.TP/ { getline; print }' "$page" | grep -qP -- "(?<![-\\w])${pattern}(?![\\w\\\\])"
}
mapfile -t long_options < <(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u)
mapfile -t short_options < <(grep -oE -- '(^|[ [|])-[A-Za-z]([,<| ]|$)' <<<"$help" | grep -oE -- '-[A-Za-z]' | sort -u)
[ ${#long_options[@]} -gt 0 ] || fail "no long option found in --help"
for option in "${long_options[@]}" "${short_options[@]}"; do
  has_entry "$packaging/man/pellacore-update-cli.1" "$option" ||
    fail "pellacore-update-cli.1 has no entry for $option, which --help lists"
done
for option in -C /C --help --version; do
  has_entry "$packaging/man/pellacore-update.1" "$option" || fail "pellacore-update.1 has no entry for $option"
done

# --- icons --------------------------------------------------------------------------------------
if [ ! -x "$renderer" ]; then
  fail "$renderer is missing: the build did not include cmake/DesktopFiles.cmake"
else
  drawn_args=()
  for size in "${icon_sizes[@]}"; do drawn_args+=("$size" "$work/drawn-$size.png"); done
  out=$(QT_QPA_PLATFORM=offscreen "$renderer" --drawn "${drawn_args[@]}" 2>&1) ||
    fail "render-app-icon --drawn failed: $out"
fi
for size in "${icon_sizes[@]}"; do
  png="$build_dir/icons/hicolor/${size}x${size}/apps/pellacore-update.png"
  if [ ! -f "$png" ]; then
    fail "$png is missing"
    continue
  fi
  got=$(identify -format '%m %w %h' "$png" 2>&1 || true)
  [ "$got" = "PNG $size $size" ] || fail "$png is '$got', not 'PNG $size $size'"
  corner=$(convert "$png" -format '%[fx:p{0,0}.a]' info: 2>&1 || true)
  [ "$corner" = "0" ] || fail "$png: the corner is not transparent (alpha $corner)"
  if [ -f "$work/drawn-$size.png" ]; then
    # compare prints "absolute (normalised)" on standard error and exits 1 when the images differ.
    rmse=$(compare -metric RMSE "$png" "$work/drawn-$size.png" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p' || true)
    if [ -z "$rmse" ] || awk -v r="$rmse" -v m="$max_icon_rmse" 'BEGIN { exit !(r > m) }'; then
      fail "the ${size} px icon from the SVG differs from the window's drawing (RMSE '${rmse}', at most $max_icon_rmse)"
    fi
  fi
done

# --- installation -------------------------------------------------------------------------------
# The install rules put each file where desktops, AppStream, man and bash-completion look for it.
stage="$work/stage"
if ! out=$(DESTDIR="$stage" cmake --install "$build_dir" --prefix /usr 2>&1); then
  fail "cmake --install failed:"$'\n'"$out"
fi
installed=(applications/com.tolvenmark.PellacoreUpdate.desktop metainfo/com.tolvenmark.PellacoreUpdate.metainfo.xml
  icons/hicolor/scalable/apps/pellacore-update.svg man/man1/pellacore-update.1.gz man/man1/pellacore-update-cli.1.gz
  bash-completion/completions/pellacore-update-cli)
for size in "${icon_sizes[@]}"; do installed+=("icons/hicolor/${size}x${size}/apps/pellacore-update.png"); done
for file in "${installed[@]}"; do
  [ -f "$stage/usr/share/$file" ] || fail "not installed: /usr/share/$file"
done
# The tree as a whole: the metadata's desktop entry and icon must be found beside it.
if ! out=$(appstreamcli validate-tree --no-net "$stage" 2>&1) || grep -qE '^[EW]:' <<<"$out"; then
  fail "appstreamcli validate-tree of the installed files:"$'\n'"$out"
fi

# --- bash completion ----------------------------------------------------------------------------
# A port list of the test's own: COM5 and COM42 exist, COM9's path does not, so it is not offered.
config="$work/config"
mkdir -p "$config/Tolvenmark Systems" "$work/xdg-dirs" "$work/devices"
touch "$work/devices/ttyFAKE0" "$work/devices/ttyFAKE1" "$work/update.log"
cat >"$config/Tolvenmark Systems/serialcomm.conf" <<CONF
[Ports]
COM5=$work/devices/ttyFAKE0
COM42=$work/devices/ttyFAKE1
COM9=$work/devices/gone
CONF

# Prints the completions of the last word, one a line, sorted, for the command line given as words.
complete_words() {
  XDG_CONFIG_HOME="$config" XDG_CONFIG_DIRS="$work/xdg-dirs" PATH="$build_dir/bin:$PATH" \
    bash --norc --noprofile -c '
      source "$0"
      COMP_WORDS=("$@")
      COMP_CWORD=$(($# - 1))
      COMP_LINE="$*"
      COMP_POINT=${#COMP_LINE}
      _pellacore_update_cli
      [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}"
    ' "$packaging/bash-completion/pellacore-update-cli" "$@" | LC_ALL=C sort
}

# Each case: how the completions must relate to the list (exact, has, lacks), the list (words joined
# by spaces), then the command line, whose last word is completed.
check_completion() {
  local how=$1 want=$2
  shift 2
  local got word ok=true
  got=$(complete_words "$@")
  case $how in
    exact) [ "$got" = "$(tr ' ' '\n' <<<"$want" | sed '/^$/d' | LC_ALL=C sort)" ] || ok=false ;;
    has) for word in $want; do grep -qxF -- "$word" <<<"$got" || ok=false; done ;;
    lacks) for word in $want; do if grep -qxF -- "$word" <<<"$got"; then ok=false; fi; done ;;
  esac
  $ok || fail "completing '$*': want ($how) '$want', got '$(tr '\n' ' ' <<<"$got")'"
}

p=pellacore-update-cli
check_completion exact "--port" $p --po
check_completion exact "--port" /nonexistent/$p --po  # the built-in list when the program cannot run
check_completion has "${long_options[*]}" $p --
check_completion exact "--quiet" $p --port 5 --qu
check_completion has "COM5 COM42" $p --port ""
check_completion lacks "COM9 --port --help" $p --port ""
check_completion exact "42" $p --port 4
check_completion exact "COM42" $p --port COM4
# "--port=" and "--port=CO": bash splits at '=', so the option is one or two words back.
check_completion has "COM5 COM42" $p --port =
check_completion exact "COM42" $p --port = COM4
check_completion exact "-C5" $p -C5
check_completion has "/C5 /C42" $p /C
check_completion exact "$work/devices/ttyFAKE0 $work/devices/ttyFAKE1" $p --device "$work/devices/tty"
check_completion has "/dev/pts" $p --device /dev/pt
check_completion exact "$work/update.log" $p --log "$work/up"
check_completion exact "$work/update.log" $p --description "$work/up"
check_completion exact "" $p --reset-timeout ""
# Every reply of a port completion is a port, whatever else the port list's program prints.
ports=$(complete_words $p --port "")
grep -qvxE 'COM[0-9]+' <<<"$ports" && fail "--port offers something other than ports: $ports"
# Tab after --port must change no file: each listing the completion asks for is a read-only one.
# A program in the real one's place records how it was started.
stub="$work/stub/pellacore-update-cli"
mkdir -p "$work/stub"
cat >"$stub" <<'STUB'
#!/bin/sh
echo "PELLACORE_PORT_LIST_READ_ONLY=${PELLACORE_PORT_LIST_READ_ONLY-unset} $*" >>"$STUB_LOG"
echo "COM3  /dev/ttyUSB0"
STUB
chmod +x "$stub"
check_read_only_listing() {   # <words after the program>
  local got listings
  : >"$work/stub.log"
  got=$(STUB_LOG="$work/stub.log" complete_words "$stub" "$@")
  listings=$(cat "$work/stub.log")
  [ "$listings" = "PELLACORE_PORT_LIST_READ_ONLY=1 --list-ports" ] ||
    fail "completing '$*' ran the program as '$listings', not once as a read-only listing"
  [ -n "$got" ] || fail "completing '$*' offered nothing from the listing"
}
check_read_only_listing --port ""
check_read_only_listing --port = COM
check_read_only_listing -C
check_read_only_listing /C
registered=$(bash --norc --noprofile -c 'source "$0"; complete -p pellacore-update-cli' \
  "$packaging/bash-completion/pellacore-update-cli")
[[ $registered == *"-F _pellacore_update_cli"* ]] || fail "the completion is not registered: '$registered'"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "desktop files: all checks passed"
