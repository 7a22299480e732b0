#!/usr/bin/env bash
# Builds the Debian package as tools/package builds it (a build of its own: hardening flags, no
# tests, dates from the changelog), looks into it (dependencies, compression, file dates,
# versions, udev rule, documents, man pages, hardening, licence, desktop entry), unpacks it into
# a scratch root and runs the programs from there as an installed program runs: pelorix-cli on
# the Simulator (signature, program, verify, the example production job) and the window
# offscreen, each keeping what it writes in the XDG folder given and nothing beside /usr/bin.
# Then the desktop entry, the AppStream metainfo and the package itself go through their
# validators; lintian must report no error.
#   InstalledPackageTest.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
scratch=$(mktemp -d)
cleanup() { chmod -R u+w "$scratch" 2>/dev/null || true; rm -rf "$scratch"; }
[ -n "${KEEP_SCRATCH:-}" ] || trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The package, built in the scratch folder so that the source and build folders stay as they were.
"$source_dir/tools/package" "$scratch/build" >"$scratch/package.log" 2>&1 ||
  { tail -50 "$scratch/package.log" >&2; fail "tools/package"; }
grep -q 'PELORIX_TESTS:BOOL=OFF' "$scratch/build/CMakeCache.txt" || fail "the package build builds the tests"
deb=$(ls "$scratch"/build/pelorix_*.deb)
echo "package: $(basename "$deb")"

# Run-time dependencies named from the libraries linked, and Qt's SVG plugin for the icons.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libqt6svg6 libftdi1-2 libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library"
done

# xz compression, and every file dated by the changelog's newest entry.
ar t "$deb" | grep -qx 'data.tar.xz' || fail "the package's data is not xz-compressed: $(ar t "$deb" | tr '\n' ' ')"
changelog_epoch=$(dpkg-parsechangelog -l "$source_dir/packaging/changelog" -S Timestamp)
# (Through files, not process substitution: the tests run where /dev holds no /dev/fd.)
changelog_time=$(date -u -d "@$changelog_epoch" '+%Y-%m-%d %H:%M:%S')
dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time >"$scratch/contents.txt"
while read -r _ _ _ day time name; do
  [ "$day $time" = "$changelog_time" ] || fail "$name is dated $day $time, not as the changelog's $changelog_time"
done <"$scratch/contents.txt"

root=$scratch/root
dpkg -x "$deb" "$root"
doc=$root/usr/share/doc/pelorix
for file in usr/bin/pelorix usr/bin/pelorix-cli usr/share/pelorix/Device.ini usr/share/pelorix/FuseBits.ini \
  usr/share/pelorix/language.jpn usr/share/applications/org.pelorix.Pelorix.desktop \
  usr/share/metainfo/org.pelorix.Pelorix.metainfo.xml usr/share/mime/packages/org.pelorix.Pelorix.xml \
  usr/share/icons/hicolor/scalable/apps/org.pelorix.Pelorix.svg \
  usr/share/icons/hicolor/48x48/apps/org.pelorix.Pelorix.png \
  usr/share/icons/hicolor/256x256/apps/org.pelorix.Pelorix.png \
  usr/share/man/man1/pelorix.1.gz usr/share/man/man1/pelorix-cli.1.gz \
  usr/share/doc/pelorix/README.md usr/share/doc/pelorix/copyright usr/share/doc/pelorix/changelog.gz \
  usr/share/doc/pelorix/examples/job.ini usr/share/doc/pelorix/examples/blink.hex \
  usr/share/doc/pelorix/examples/blink.eep usr/lib/udev/rules.d/60-pelorix.rules \
  usr/share/pelorix/DeviceUpdi.ini usr/lib/udev/rules.d/61-pelorix-ftdi-latency.rules; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
cmp -s "$doc/README.md" "$source_dir/README.md" || fail "the installed user guide is not the README"

# The udev rule: one line per product the program drives, each for added or changed devices only,
# giving the seat's user access and changing nothing else (no group, mode or owner).
rule=$root/usr/lib/udev/rules.d/60-pelorix.rules
products=$(grep -v '^\s*#' "$rule" | grep -v '^\s*$' |
  sed -n 's/.*ATTR{idVendor}=="\([0-9a-f]*\)".*ATTR{idProduct}=="\([0-9a-f]*\)".*/\1:\2/p' | sort | tr '\n' ' ')
[ "$products" = "0403:6001 0403:6010 0403:6011 0403:6014 0403:6015 16c0:05dc " ] ||
  fail "the udev rule's products are not the programmers': $products"
grep -v '^\s*#' "$rule" | grep -v '^\s*$' >"$scratch/rule-lines.txt"
while read -r line; do
  [[ $line == *'ACTION!="remove"'* || $line == *'ACTION=="add|change"'* ]] || fail "no ACTION guard: $line"
  [[ $line == *'TAG+="uaccess"'* ]] || fail "no uaccess: $line"
  [[ $line != *GROUP* && $line != *MODE* && $line != *OWNER* ]] || fail "the rule takes the device: $line"
done <"$scratch/rule-lines.txt"
[ "$(grep -v '^\s*#' "$rule" | grep -cv '^\s*$')" -eq 6 ] || fail "the udev rule has lines for other devices"

# The latency rule: FTDI serial ports only, as they appear, their latency timer set to 1 ms and
# nothing else of them changed.
latency=$root/usr/lib/udev/rules.d/61-pelorix-ftdi-latency.rules
grep -v '^\s*#' "$latency" | grep -v '^\s*$' >"$scratch/latency-lines.txt"
[ "$(wc -l <"$scratch/latency-lines.txt")" -eq 1 ] || fail "the latency rule is not one line"
line=$(cat "$scratch/latency-lines.txt")
[[ $line == *'ACTION=="add"'* && $line == *'SUBSYSTEM=="usb-serial"'* && $line == *'DRIVER=="ftdi_sio"'* ]] ||
  fail "the latency rule is not for FTDI serial ports as they appear: $line"
[[ $line == *'ATTR{latency_timer}="1"'* ]] || fail "the latency rule does not set 1 ms: $line"
[[ $line != *GROUP* && $line != *MODE* && $line != *OWNER* && $line != *RUN* ]] ||
  fail "the latency rule does more than set the timer: $line"

# One version everywhere: CMake's, as the package, both programs, the changelog, the metainfo and
# both man pages give it.
version=$(sed -n 's/^project(Pelorix VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
without_display=(env -u QT_QPA_PLATFORM DISPLAY= WAYLAND_DISPLAY= HOME="$scratch" XDG_CONFIG_HOME="$scratch/xdg")
declare -A versions=(
  [package]=$(dpkg-deb -f "$deb" Version)
  [changelog]=$(dpkg-parsechangelog -l "$source_dir/packaging/changelog" -S Version)
  [pelorix]=$("${without_display[@]}" "$root/usr/bin/pelorix" --version | sed -n 's/^pelorix //p')
  [pelorix-cli]=$("$root/usr/bin/pelorix-cli" --version | sed -n 's/^pelorix-cli //p')
  [metainfo]=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$root/usr/share/metainfo/org.pelorix.Pelorix.metainfo.xml")
  [pelorix.1]=$(zcat "$root/usr/share/man/man1/pelorix.1.gz" | sed -n 's/^\.TH .*"Pelorix \([^"]*\)".*/\1/p')
  [pelorix-cli.1]=$(zcat "$root/usr/share/man/man1/pelorix-cli.1.gz" | sed -n 's/^\.TH .*"Pelorix \([^"]*\)".*/\1/p')
)
for place in "${!versions[@]}"; do
  [ "${versions[$place]}" = "$version" ] || fail "$place gives version '${versions[$place]}', CMakeLists.txt $version"
done
release_date=$(date -u -d "@$changelog_epoch" +%Y-%m-%d)
grep -q "<release version=\"$version\" date=\"$release_date\"/>" "$root/usr/share/metainfo/org.pelorix.Pelorix.metainfo.xml" ||
  fail "the metainfo's release is not dated $release_date"

# The man pages: the sections a reader looks for, every line within 80 columns, every image
# format named.
for page in pelorix pelorix-cli; do
  rendered=$scratch/$page.txt
  zcat "$root/usr/share/man/man1/$page.1.gz" | groff -man -Tutf8 -rLL=80n -P-cbou -ww 2>"$scratch/$page.warnings" >"$rendered"
  [ ! -s "$scratch/$page.warnings" ] || { cat "$scratch/$page.warnings" >&2; fail "groff warns about $page(1)"; }
  width=$(LC_ALL=C.UTF-8 wc -L <"$rendered")
  [ "$width" -le 80 ] || fail "$page(1) has lines $width columns wide: $(LC_ALL=C.UTF-8 awk 'length > 80' "$rendered")"
  sections=(NAME SYNOPSIS DESCRIPTION OPTIONS FILES)
  [ $page = pelorix-cli ] && sections+=(COMMANDS "EXIT STATUS" EXAMPLES)
  for section in "${sections[@]}"; do grep -qx "$section" "$rendered" || fail "$page(1) has no $section"; done
  for format in "Intel HEX" "S-record" ".srec" ".s19" ".s28" ".s37" ".bin" "ELF" ".elf"; do
    tr '\n' ' ' <"$rendered" | sed 's/  */ /g' | grep -q -- "$format" || fail "$page(1) does not name $format"
  done
done
for format in "Intel HEX" "S-record" ".srec" ".s19" ".s28" ".s37" ".bin" "ELF" ".elf"; do
  grep -q -- "$format" "$root/usr/share/metainfo/org.pelorix.Pelorix.metainfo.xml" || fail "the metainfo does not name $format"
done

# Debian's hardening, as the binaries show it: position-independent, relocations read-only and
# bound at start, a stack protector, fortified calls.
for program in pelorix pelorix-cli; do
  binary=$root/usr/bin/$program
  readelf -h "$binary" | grep -q 'Type:.*DYN' || fail "$program is not position-independent"
  readelf -d "$binary" | grep -q 'FLAGS_1.*PIE' || fail "$program is not a PIE"
  readelf -d "$binary" | grep -qE '\(FLAGS\).*BIND_NOW|FLAGS_1.*NOW' || fail "$program is not linked with bind-now"
  readelf -lW "$binary" | grep -q GNU_RELRO || fail "$program has no read-only relocations"
  symbols=$(readelf --dyn-syms -W "$binary")
  grep -q __stack_chk_fail <<<"$symbols" || fail "$program has no stack protector"
  grep -qE '__[a-z]+_chk@' <<<"$symbols" || fail "$program has no fortified calls"
done

# The licence, said alike in the package's copyright and the metainfo.
grep -q '^License: MIT' "$doc/copyright" || fail "the copyright file names no MIT licence"
grep -q 'Permission is hereby granted' "$doc/copyright" || fail "the copyright file lacks the licence text"
grep -q '<project_license>MIT</project_license>' "$root/usr/share/metainfo/org.pelorix.Pelorix.metainfo.xml" ||
  fail "the metainfo names no MIT licence"

# The desktop entry opens image files (a file manager's "Open with"), with the types the package
# teaches the MIME database.
desktop=$root/usr/share/applications/org.pelorix.Pelorix.desktop
grep -qx 'Exec=pelorix %f' "$desktop" || fail "the desktop entry passes no file"
for type in text/x-hex text/x-srecord; do
  grep -q "^MimeType=.*$type;" "$desktop" || fail "the desktop entry does not open $type"
  grep -q "type=\"$type\"" "$root/usr/share/mime/packages/org.pelorix.Pelorix.xml" || fail "no MIME type $type"
done

# The window without a display: its help and version on stdout, and one line instead of Qt's abort.
"${without_display[@]}" "$root/usr/bin/pelorix" --help >"$scratch/help.txt" 2>&1 || fail "pelorix --help without a display"
grep -q '^Usage: pelorix ' "$scratch/help.txt" || fail "pelorix --help: $(cat "$scratch/help.txt")"
status=0
"${without_display[@]}" "$root/usr/bin/pelorix" >"$scratch/nodisplay.out" 2>"$scratch/nodisplay.err" || status=$?
[ $status -eq 1 ] || fail "pelorix without a display ended with status $status"
[ "$(wc -l <"$scratch/nodisplay.err")" -eq 1 ] || fail "pelorix without a display said: $(cat "$scratch/nodisplay.err")"
[ ! -s "$scratch/nodisplay.out" ] || fail "pelorix without a display wrote to stdout"

# Installed, the programs' folder is not theirs to write to. Root may write anywhere, so the
# programs run as nobody then, as a user runs them.
chmod -R a-w "$root/usr"
chmod 755 "$scratch"
config=$scratch/config
home=$scratch/home
work=$scratch/work
mkdir -p "$config" "$home" "$work"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$config" "$home" "$work"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
# The system's configuration folder is a scratch one too: the test never reads the real /etc.
sysconf=$scratch/etc
run() { env HOME="$home" XDG_CONFIG_HOME="$config" PELORIX_SYSCONFDIR="$sysconf" LANG=C.UTF-8 LANGUAGE= LC_ALL= "${as_user[@]}" "$@"; }

# One page of code; the simulated chip keeps it in the state file between the runs.
printf ':0400000001020304F2\n:00000001FF\n' >"$work/code.hex"
chmod a+r "$work/code.hex"
cli=("$root/usr/bin/pelorix-cli" -P Simulator -d ATmega328P --sim-state "$work/chip.state")
(cd "$work" && run "${cli[@]}" signature) || fail "pelorix-cli signature"
(cd "$work" && run "${cli[@]}" program code.hex) || fail "pelorix-cli program"
(cd "$work" && run "${cli[@]}" verify code.hex) || fail "pelorix-cli verify"
printf ':0400000001020305F1\n:00000001FF\n' >"$work/other.hex"
chmod a+r "$work/other.hex"
if (cd "$work" && run "${cli[@]}" verify other.hex >/dev/null 2>&1); then fail "verify passed a different image"; fi
# No lock file is left beside the user's files once the programs have ended.
locks=$(find "$work" "$config" -name '*.lock')
[ -z "$locks" ] || fail "lock files left behind: $locks"

# The example job of the user guide, run as its comment says, on a simulated chip.
example=$work/example
cp -r "$doc/examples" "$example"
chmod -R u+w "$example"
[ "$(id -u)" -ne 0 ] || chown -R nobody "$example"
(cd "$example" && run mkdir chips && run "$root/usr/bin/pelorix-cli" -P Simulator -d ATmega328P \
  --sim-state chips/1.chip erase >/dev/null) || fail "the example's simulated chip"
(cd "$example" && run "$root/usr/bin/pelorix-cli" job run job.ini --sim-chips chips --count 1) >"$scratch/job.log" 2>&1 ||
  { cat "$scratch/job.log" >&2; fail "the example job"; }
grep -q 'chip passed, serial number 1000' "$scratch/job.log" || fail "the example job: $(cat "$scratch/job.log")"
grep -q ',pass,' "$example/production.csv" || fail "the example job logged no pass"

# A user's own device file adds to the shipped devices, and the list says where a device came
# from; the device is one to program like the others.
mkdir -p "$config/pelorix"
printf '[My board]\nCodeMemory=32768\nDataMemory=1024\nCodePageSize=128\nDataPageSize=4\nSignature=$1E,$95,$0F\n' \
  >"$config/pelorix/Device.ini"
chmod a+r "$config/pelorix/Device.ini"
listed=$(cd "$work" && run "$root/usr/bin/pelorix-cli" devices) || fail "pelorix-cli devices"
grep -qx 'ATmega328P' <<<"$listed" || fail "the shipped devices are not listed beside the user's"
grep -qxF "My board"$'\t'"$config/pelorix/Device.ini" <<<"$listed" || fail "the user's device is not listed with its file"
(cd "$work" && run "$root/usr/bin/pelorix-cli" -P Simulator -d "my board" signature) || fail "the user's device"

# The window offscreen: it records its captions in the language file at start, and saves its
# settings when it closes (a termination signal closes it as the close button does).
[ -s "$config/pelorix/language.enu" ] || fail "pelorix-cli wrote no language file in the XDG folder"
rm -f "$config/pelorix/language.enu"
# Started without a shell between, so the signal below reaches the window itself.
env HOME="$home" XDG_CONFIG_HOME="$config" PELORIX_SYSCONFDIR="$sysconf" LANG=C.UTF-8 LANGUAGE= LC_ALL= QT_QPA_PLATFORM=offscreen \
  "${as_user[@]}" "$root/usr/bin/pelorix" >"$scratch/window.log" 2>&1 &
window=$!
for _ in $(seq 100); do
  [ -s "$config/pelorix/language.enu" ] && break
  kill -0 $window 2>/dev/null || break
  sleep 0.2
done
kill -TERM $window 2>/dev/null || true
status=0
wait $window || status=$?
[ $status -eq 0 ] || { cat "$scratch/window.log" >&2; fail "pelorix ended with status $status"; }
[ -s "$config/pelorix/language.enu" ] || fail "the window wrote no language file in the XDG folder"
grep -q '^\[MainSetting\]' "$config/pelorix/pelorix.ini" || fail "the window saved no settings in the XDG folder"
locks=$(find "$config" -name '*.lock')
[ -z "$locks" ] || fail "the window left lock files behind: $locks"
leftovers=$(find "$root" -newer "$deb" -type f)
[ -z "$leftovers" ] || fail "written into the installed tree: $leftovers"

# The validators.
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.pelorix.Pelorix.metainfo.xml" || fail "appstreamcli validate"
lintian_log=$scratch/lintian.log
lintian --allow-root --tag-display-limit 0 "$deb" >"$lintian_log" 2>&1 || true
cat "$lintian_log"
if grep -q '^E: ' "$lintian_log"; then fail "lintian reports errors"; fi
echo "installed package: all checks passed"
