#!/usr/bin/env bash
# The Debian packages: builds them with CPack for amd64 (with the Architecture: all
# documentation package) and, from the cross build, for armhf, and lints all of them (no
# lintian error allowed). Installs the amd64 and all packages into this system with
# apt-get, uses them as a user does (the consumer through find_package and pkg-config, the
# installed examples built and run, lua5.3 requiring the modules with no path set, the API
# reference in place), removes them again and checks that nothing they brought is left.
# Checks the armhf packages with dpkg-deb: their architecture, one for each amd64 package
# that is not Architecture: all, each with the same file list as amd64's in the armhf
# library folder, the sound library only in the stand-in; and builds the consumer against
# their files unpacked as a staging prefix.
# Installs what it needs from Debian's packages first (needs root, like the install itself).
# Usage: tools/ci-packages.sh [output folder]   (default: build-packages; DAX_JOBS sets -j)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build-packages}")
jobs=${DAX_JOBS:-$(nproc)}

bash "$root/tools/deps.sh" build-essential cmake pkg-config file dpkg-dev lintian lua5.3 \
  liblua5.3-dev doxygen
bash "$root/tools/deps-armhf.sh"

# Builds one architecture's packages into <out>/<arch> the way Debian builds its own: a /usr
# build with dpkg-buildflags' hardening flags, stripped by CPack.
build_packages() {  # architecture, cmake arguments...
  local arch=$1; shift
  local dir=$out/$arch
  rm -rf "$dir"
  mkdir -p "$dir"
  CXXFLAGS="$(DEB_HOST_ARCH=$arch dpkg-buildflags --get CXXFLAGS) $(DEB_HOST_ARCH=$arch dpkg-buildflags --get CPPFLAGS)" \
    LDFLAGS="$(DEB_HOST_ARCH=$arch dpkg-buildflags --get LDFLAGS)" \
    cmake -S "$root" -B "$dir/build" -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=None \
    -DDAX_TESTS=OFF -DDAX_WERROR=ON "$@" > "$dir.configure.log"
  cmake --build "$dir/build" -j"$jobs" > "$dir.build.log"
  (cd "$dir/build" && cpack -B "$dir" > "$dir.cpack.log")
  rm -rf "$dir/_CPack_Packages"
  ls "$dir"/*.deb
}
build_packages amd64
build_packages armhf -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-armhf.cmake"

echo "== lintian"
lint=0
lintian --fail-on error "$out"/amd64/*.deb "$out"/armhf/*.deb > "$out/lintian.log" 2>&1 || lint=1
grep -v 'root privileges' "$out/lintian.log" || true
[ "$lint" -eq 0 ] || { echo "FAIL: lintian reports errors"; exit 1; }

# The paths a package file holds, as absolute paths without a trailing slash.
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | grep -v '^$'; }

# Every package built, by name: the list the checks below install, look for and remove.
mapfile -t packages < <(for deb in "$out"/amd64/*.deb; do dpkg-deb -f "$deb" Package; done)

echo "== armhf packages"
# An Architecture: all package is built once, with amd64's; every other one for armhf too.
for deb in "$out"/amd64/*.deb; do
  name=$(dpkg-deb -f "$deb" Package)
  [ "$(dpkg-deb -f "$deb" Architecture)" = all ] || [ -e "$(echo "$out"/armhf/"$name"_*_armhf.deb)" ] ||
    { echo "FAIL: no armhf $name"; exit 1; }
done
for deb in "$out"/armhf/*.deb; do
  name=$(dpkg-deb -f "$deb" Package)
  [ "$(dpkg-deb -f "$deb" Architecture)" = armhf ] || { echo "FAIL: $name not armhf"; exit 1; }
  if [ "$name" != libapp-sound0-standin ] && contents "$deb" | grep -q 'libapp-sound\.so'; then
    echo "FAIL: the sound library in $name"; exit 1
  fi
  amd64_deb=$(ls "$out"/amd64/"${name}"_*.deb)
  diff <(contents "$amd64_deb" | sed 's/x86_64-linux-gnu/arm-linux-gnueabihf/') \
    <(contents "$deb") || { echo "FAIL: $name holds other files than for amd64"; exit 1; }
  dpkg-deb -x "$deb" "$out/armhf/root"
done
dpkg-deb -f "$out"/armhf/libapp-sound0-standin_*_armhf.deb Description | grep -q 'test double' ||
  { echo "FAIL: the armhf stand-in does not say it is a test double"; exit 1; }
for elf in "$out"/armhf/root/usr/lib/arm-linux-gnueabihf/libdaxbase.so.1.0.0 \
    "$out"/armhf/root/usr/lib/arm-linux-gnueabihf/lua/5.3/daxsound.so \
    "$out"/armhf/root/usr/lib/arm-linux-gnueabihf/lua/5.3/daxbase.so \
    "$out"/armhf/root/usr/lib/arm-linux-gnueabihf/libapp-sound.so.0; do
  readelf -h "$elf" | grep -q 'Machine:.*ARM$' || { echo "FAIL: $elf is not ARM code"; exit 1; }
done
for deb in "$out"/armhf/*.deb; do echo "$(basename "$deb"):"; contents "$deb" | sed 's/^/  /'; done
# A device program built against the armhf packages' files as a staging prefix, run under
# qemu-arm.
cmake -S "$root/tests/consumer" -B "$out/armhf/consumer" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-armhf.cmake" \
  -DCMAKE_PREFIX_PATH="$out/armhf/root/usr" > "$out/armhf/consumer.log"
cmake --build "$out/armhf/consumer" >> "$out/armhf/consumer.log"
[ "$(qemu-arm "$out/armhf/consumer/consumer")" = "$(cat "$root/tests/consumer/expected.txt")" ] ||
  { echo "FAIL: the armhf consumer"; exit 1; }

echo "== amd64 packages installed into the system"
installed_packages() {
  for pkg in "${packages[@]}"; do
    if dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -qv 'not-installed'; then
      echo "$pkg"
    fi
  done
}
remove_packages() {
  local present
  mapfile -t present < <(installed_packages)
  [ "${#present[@]}" -eq 0 ] ||
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=600 \
      "${present[@]}" > "$out/purge.log" 2>&1
}
# Left over from an interrupted run, they would hide what a removal leaves behind.
remove_packages
# Every path the packages hold, and those of them this system already had (shared folders).
mapfile -t paths < <(for deb in "$out"/amd64/*.deb; do contents "$deb"; done | sort -u)
had=$(for p in "${paths[@]}"; do if [ -e "$p" ] || [ -L "$p" ]; then echo "$p"; fi; done)
trap remove_packages EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  -o DPkg::Lock::Timeout=600 "$out"/amd64/*.deb > "$out/install.log" 2>&1
ldconfig -p | grep -q 'libdaxbase\.so\.1 ' || { echo "FAIL: ldconfig does not know libdaxbase"; exit 1; }
for module in daxsound daxbase; do
  if readelf -d /usr/lib/x86_64-linux-gnu/lua/5.3/$module.so | grep -q 'RUNPATH\|RPATH'; then
    echo "FAIL: the packaged $module.so has a run path"; exit 1
  fi
done
for deb in "$out"/amd64/*.deb; do echo "$(basename "$deb"):"; contents "$deb" | sed 's/^/  /'; done
[ -s /usr/share/doc/libdaxbase-doc/html/index.html ] ||
  { echo "FAIL: the API reference is not installed"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/daxbase-packages-XXXXXX")
(cd "$work" && bash "$root/tests/prefix_checks.sh" /usr "$work" c++ "")
rm -rf "$work"

remove_packages
trap - EXIT
left=$(for p in "${paths[@]}"; do
  if { [ -e "$p" ] || [ -L "$p" ]; } && ! grep -qxF "$p" <<<"$had"; then echo "$p"; fi
done)
[ -z "$left" ] || { echo "FAIL: left behind after removal:"; echo "$left"; exit 1; }
if ldconfig -p | grep -q libdaxbase; then echo "FAIL: ldconfig still lists libdaxbase"; exit 1; fi
[ -z "$(installed_packages)" ] || { echo "FAIL: still installed: $(installed_packages)"; exit 1; }
echo "package checks passed"
