#!/usr/bin/env bash
# Builds the Debian package from the build folder, unpacks it into a scratch root and runs the
# programs from there as an installed program runs: pelorix-cli on the Simulator (signature,
# program, verify) and the window offscreen, each keeping what it writes in the XDG folder given
# and nothing beside /usr/bin. Then the desktop entry, the AppStream metainfo and the package
# itself go through their validators; lintian must report no error.
#   InstalledPackageTest.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
cleanup() { chmod -R u+w "$scratch" 2>/dev/null || true; rm -rf "$scratch"; }
[ -n "${KEEP_SCRATCH:-}" ] || trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The package, made in the scratch folder so the build folder stays as it was.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$scratch"/cpack/pelorix_*.deb)
echo "package: $(basename "$deb")"

# Run-time dependencies named from the libraries linked.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libftdi1-2 libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library"
done

root=$scratch/root
dpkg -x "$deb" "$root"
for file in usr/bin/pelorix usr/bin/pelorix-cli usr/share/pelorix/Device.ini usr/share/pelorix/FuseBits.ini \
  usr/share/pelorix/language.jpn usr/share/applications/org.pelorix.Pelorix.desktop \
  usr/share/metainfo/org.pelorix.Pelorix.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/org.pelorix.Pelorix.svg \
  usr/share/icons/hicolor/48x48/apps/org.pelorix.Pelorix.png \
  usr/share/icons/hicolor/256x256/apps/org.pelorix.Pelorix.png \
  usr/share/man/man1/pelorix.1.gz usr/share/man/man1/pelorix-cli.1.gz \
  usr/lib/udev/rules.d/60-pelorix-ftdi.rules; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
grep -q 'TAG+="uaccess"' "$root/usr/lib/udev/rules.d/60-pelorix-ftdi.rules" || fail "the udev rule gives no uaccess"
grep -q 'GROUP="dialout"' "$root/usr/lib/udev/rules.d/60-pelorix-ftdi.rules" || fail "the udev rule gives dialout no access"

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
leftovers=$(find "$root" -newer "$deb" -type f)
[ -z "$leftovers" ] || fail "written into the installed tree: $leftovers"

# The validators.
desktop-file-validate "$root/usr/share/applications/org.pelorix.Pelorix.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.pelorix.Pelorix.metainfo.xml" || fail "appstreamcli validate"
lintian_log=$scratch/lintian.log
lintian --allow-root --tag-display-limit 0 "$deb" >"$lintian_log" 2>&1 || true
cat "$lintian_log"
if grep -q '^E: ' "$lintian_log"; then fail "lintian reports errors"; fi
echo "installed package: all checks passed"
