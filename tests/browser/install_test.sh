#!/usr/bin/env bash
# The per-user installer in a throw-away home: files and manifests written
# for the browsers that are present and for no others, the engine check run,
# a second run changes nothing, --uninstall removes exactly what was written
# and the folders it made.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home"
# Chromium is present by its program (scripts/deps installs it) and has a
# manifest of someone else's; Google Chrome by its settings folder alone.
mkdir -p "$home/.config/chromium/NativeMessagingHosts" "$home/.config/google-chrome"
echo '{}' > "$home/.config/chromium/NativeMessagingHosts/someone.else.json"
command -v chromium >/dev/null || { echo "FAIL: chromium must be installed (scripts/deps)"; exit 1; }

fail() { echo "FAIL: $*"; exit 1; }
out=$("$root/scripts/install-browser-host")
echo "$out"
grep -q "Engine check passed: " <<<"$out" || fail "the engine check did not pass"
grep -q "for: Google Chrome, Chromium" <<<"$out" || fail "the browsers registered are not named"
[ -f "$home/.local/lib/tarn/tarn-host" ] || fail "host not copied"
[ -f "$home/.local/lib/tarn/engines/stockfish" ] && [ ! -L "$home/.local/lib/tarn/engines/stockfish" ] || fail "engine not copied as a regular file"
id=$(sed -n 's/^TARN_EXTENSION_ID:STRING=//p' "${TARN_BUILD_DIR:-$root/build}/CMakeCache.txt")
for dir in google-chrome/NativeMessagingHosts chromium/NativeMessagingHosts; do
  manifest="$home/.config/$dir/com.tarn.scene_host.json"
  [ -f "$manifest" ] || fail "no manifest in $dir"
  grep -q "\"path\": \"$home/.local/lib/tarn/tarn-host\"" "$manifest" || fail "wrong path in $dir"
  grep -q "\"allowed_origins\": \\[\"chrome-extension://$id/\"\\]" "$manifest" || fail "wrong origin in $dir"
  grep -q '"type": "stdio"' "$manifest" || fail "wrong type in $dir"
done
# Browsers that are not there get no folders.
command -v brave-browser >/dev/null || command -v brave >/dev/null || [ ! -e "$home/.config/BraveSoftware" ] ||
  fail "a folder for Brave, which is not installed"
command -v microsoft-edge >/dev/null || command -v microsoft-edge-stable >/dev/null || [ ! -e "$home/.config/microsoft-edge" ] ||
  fail "a folder for Microsoft Edge, which is not installed"
before=$(cd "$home" && find . | sort)
"$root/scripts/install-browser-host" >/dev/null
after=$(cd "$home" && find . | sort)
[ "$before" = "$after" ] || fail "a second run changed the files"
"$root/scripts/install-browser-host" --uninstall
[ ! -e "$home/.local" ] || fail "the install folder (or a parent it made) is still there"
[ -z "$(find "$home/.config" -name 'com.tarn.scene_host.json')" ] || fail "a manifest is still there"
[ ! -e "$home/.config/google-chrome/NativeMessagingHosts" ] || fail "the manifest folder it made is still there"
[ -d "$home/.config/google-chrome" ] || fail "removed the browser's own folder"
[ -f "$home/.config/chromium/NativeMessagingHosts/someone.else.json" ] || fail "removed a file it did not write"

# A build folder without a host is refused with the command that builds it.
if TARN_BUILD_DIR="$home/empty" "$root/scripts/install-browser-host" 2>"$home/err"; then
  fail "installed from a folder without a build"
fi
grep -q "cmake --build $home/empty --target tarn-host" "$home/err" || fail "the refusal does not say how to build"

# The build's install rules alone: the host and its manifest in the prefix,
# the manifest naming the final path also when staged under DESTDIR.
build="${TARN_BUILD_DIR:-$root/build}"
cmake --install "$build" --prefix "$home/prefix" >/dev/null
[ -x "$home/prefix/tarn-host" ] || fail "cmake --install did not place the host"
grep -q "\"path\": \"$home/prefix/tarn-host\"" "$home/prefix/com.tarn.scene_host.json" || fail "wrong path in the installed manifest"
DESTDIR="$home/stage" cmake --install "$build" --prefix /opt/tarn-staged >/dev/null
[ -x "$home/stage/opt/tarn-staged/tarn-host" ] || fail "DESTDIR not honoured"
grep -q '"path": "/opt/tarn-staged/tarn-host"' "$home/stage/opt/tarn-staged/com.tarn.scene_host.json" ||
  fail "a staged manifest must name the final path"
grep -q "\"allowed_origins\": \\[\"chrome-extension://$id/\"\\]" "$home/stage/opt/tarn-staged/com.tarn.scene_host.json" ||
  fail "wrong origin in the staged manifest"
echo "installer: all checks passed"
