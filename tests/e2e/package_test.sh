#!/usr/bin/env bash
# Install and package as a user would: `cmake --install` under a fresh prefix puts the four
# programs in bin/; the Debian package made by CPack depends on Debian runtime packages, and
# unpacked into a scratch folder (dpkg -x) its programs run from there: the show tells its
# version, the capture renders a frame.
#
#   package_test.sh <build dir> <work dir>
set -uo pipefail

build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0
programs=(glowroom glowroom-capture glowroom-bench glowroom-framebench)

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

## cmake --install under any prefix.
prefix="$work/some prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install: $(tail -n 3 "$work/install.log")"
for program in "${programs[@]}"; do
  [ -x "$prefix/bin/$program" ] || fail "$program is not in $prefix/bin"
done

## The Debian package.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package") \
  >"$work/cpack.log" 2>&1 || fail "cpack: $(tail -n 5 "$work/cpack.log")"
deb=$(find "$work/package" -maxdepth 1 -name 'glowroom_*.deb' | head -n 1)
[ -n "$deb" ] || { fail "no .deb in $work/package"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
for package in libsdl2-2.0-0 libembree3-3 libtbb12 libfreetype6 libfontconfig1 libpng16-16 \
               fonts-ipafont-mincho; do
  echo "$depends" | grep -qw -- "$package" || fail "the package does not depend on $package: $depends"
done
for package in $(echo "$depends" | tr ',' '\n' | awk '{print $1}'); do
  apt-cache show "$package" >/dev/null 2>&1 || fail "$package is not a Debian package"
done
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/\|^\./$\|^\./usr$' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
echo "$(basename "$deb"): Depends: $depends"

## Unpacked into a scratch folder, run from there.
root="$work/root"
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
for program in "${programs[@]}"; do
  [ -x "$root/usr/bin/$program" ] || fail "$program is not in the package's /usr/bin"
done
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/glowroom" --version 2>"$work/version.err")
status=$?
[ "$status" -eq 0 ] || fail "glowroom --version: status $status: $(cat "$work/version.err")"
echo "$version" | grep -q "^glowroom " || fail "glowroom --version said \"$version\""
"$root/usr/bin/glowroom-capture" --out "$work/frames" 30 >"$work/capture.out" 2>"$work/capture.err" ||
  fail "the installed capture failed: $(cat "$work/capture.err")"
[ -s "$work/frames/frame_030.000.png" ] || fail "the installed capture wrote no frame"
echo "installed glowroom --version: $version; the installed capture wrote $(ls "$work/frames")"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "installed, packaged, unpacked and run"
