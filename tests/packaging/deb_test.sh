#!/usr/bin/env bash
# The Debian package: built from this build tree, its contents and control
# data read back, then installed into a throw-away root (dpkg --root, the
# maintainer scripts run without a chroot and honour DPKG_ROOT) beside a
# stockfish package made from Debian's own binary. The packaged host must
# find that engine as a copy, the copy must follow a new stockfish through
# the trigger, and remove and purge must leave nothing behind.
#   deb_test.sh SOURCE_ROOT BUILD_DIR
set -euo pipefail
source_root=$1 build=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tarn-deb-test.XXXXXX")
trap '[ -n "${TARN_KEEP:-}" ] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

deb=$("$source_root/packaging/debian/build-deb" "$build" "$work/out")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(basename "$deb")" = "tarn_${version}_$(dpkg --print-architecture).deb" ] || fail "package named $(basename "$deb")"

manifests=(etc/opt/chrome/native-messaging-hosts etc/chromium/native-messaging-hosts
  etc/opt/edge/native-messaging-hosts etc/opt/brave.com/brave/native-messaging-hosts)
contents=$(dpkg-deb -c "$deb")
for path in usr/lib/tarn/tarn-host usr/lib/tarn/com.tarn.scene_host.json usr/lib/tarn/engines/ENGINES.txt \
  "${manifests[@]/%//com.tarn.scene_host.json}"; do
  grep -q " \./$path\$" <<<"$contents" || fail "the package has no $path: $contents"
done
grep -q "root/root .* \./usr/lib/tarn/tarn-host$" <<<"$contents" || fail "the host is not owned by root"
grep -q "^-rwxr-xr-x .* \./usr/lib/tarn/tarn-host$" <<<"$contents" || fail "the host is not executable"
! grep -q "engines/stockfish$" <<<"$contents" || fail "the package must not carry an engine"
info=$(dpkg-deb -I "$deb")
grep -q "^ Package: tarn$" <<<"$info" || fail "no Package field: $info"
grep -q "^ Depends: .*\blibc6\b.*, stockfish$" <<<"$info" || fail "Depends lacks libc6 or stockfish: $info"
grep -q "^ Architecture: amd64$" <<<"$info" || fail "not amd64: $info"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not $version"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./triggers | grep -qx "interest-noawait /usr/games/stockfish" ||
  fail "no trigger on /usr/games/stockfish"

# A stockfish package holding Debian's binary (and a second version of it).
make_stockfish() {
  local version=$1 dir="$work/stockfish-$1"
  mkdir -p "$dir/DEBIAN" "$dir/usr/games"
  cp /usr/games/stockfish "$dir/usr/games/stockfish"
  # The next version differs by a trailing comment: an ELF program ignores it.
  [ "$version" = 1 ] || printf '\n# version %s\n' "$version" >> "$dir/usr/games/stockfish"
  printf 'Package: stockfish\nVersion: %s\nArchitecture: %s\nMaintainer: test <t@localhost>\nDescription: stand-in\n' \
    "$version" "$(dpkg --print-architecture)" > "$dir/DEBIAN/control"
  dpkg-deb --root-owner-group -Znone --build "$dir" "$work/stockfish_$version.deb" >/dev/null
}
[ -f /usr/games/stockfish ] || fail "Debian's stockfish package must be installed (scripts/deps installs it)"
make_stockfish 1
make_stockfish 2

# The libraries tarn depends on are this machine's own: one empty package
# provides them to the throw-away root, so that dpkg checks every dependency.
libraries=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/ *(.*//; s/^ *//' | grep -vx stockfish |
  sed 's/$/ (= 999)/' | paste -sd, | sed 's/,/, /g')
mkdir -p "$work/libraries/DEBIAN"
printf 'Package: host-libraries\nVersion: 1\nArchitecture: all\nProvides: %s\nMaintainer: test <t@localhost>\nDescription: stand-in\n' \
  "$libraries" > "$work/libraries/DEBIAN/control"
dpkg-deb --root-owner-group --build "$work/libraries" "$work/libraries.deb" >/dev/null

root="$work/root"
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
in_root() { dpkg --root="$root" --force-script-chrootless --log=/dev/null "$@"; }
engine="$root/usr/lib/tarn/engines/stockfish"

in_root -i "$work/libraries.deb" "$work/stockfish_1.deb" >/dev/null
in_root -i "$deb" >/dev/null 2>&1 || { in_root -i "$deb"; fail "install failed"; }
[ "$(dpkg-query --root="$root" -W -f='${Status}' tarn)" = "install ok installed" ] || fail "tarn is not installed"
[ -f "$engine" ] && [ ! -L "$engine" ] || fail "Debian's Stockfish was not copied as a regular file"
[ -x "$engine" ] || fail "the copy is not executable"
cmp -s "$engine" "$root/usr/games/stockfish" || fail "the copy differs from /usr/games/stockfish"
for dir in "${manifests[@]}"; do
  m="$root/$dir/com.tarn.scene_host.json"
  grep -q '"path": "/usr/lib/tarn/tarn-host"' "$m" || fail "$dir: the manifest does not name /usr/lib/tarn/tarn-host"
  grep -q '"allowed_origins": \["chrome-extension://[a-p]\{32\}/"\]' "$m" || fail "$dir: no pinned origin"
done
out=$("$root/usr/lib/tarn/tarn-host" --self-test-stockfish) || fail "the packaged host's self-test failed: $out"
echo "$out"

echo "== a new stockfish: the trigger refreshes the copy"
in_root -i "$work/stockfish_2.deb" >/dev/null
# As apt ends every run: pending triggers are processed.
in_root --configure --pending
cmp -s "$engine" "$root/usr/games/stockfish" || fail "the copy was not refreshed by the trigger"
grep -q "# version 2" "$engine" || fail "the copy is still the old version"

echo "== remove, then purge"
in_root -r tarn >/dev/null
[ ! -e "$root/usr/lib/tarn" ] || fail "left in /usr/lib/tarn: $(find "$root/usr/lib/tarn")"
for dir in "${manifests[@]}"; do
  [ -f "$root/$dir/com.tarn.scene_host.json" ] || fail "$dir: a conffile went before the purge"
done
in_root -P tarn >/dev/null
left=$(cd "$root" && find etc usr/lib -mindepth 1 2>/dev/null | sort | tr '\n' ' ' || true)
[ -z "$left" ] || fail "left behind after the purge: $left"
[ -f "$root/usr/games/stockfish" ] || fail "the purge took the stockfish package's file"
echo "package round trip passed"
