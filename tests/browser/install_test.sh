#!/usr/bin/env bash
# The per-user installer in a throw-away home: files and manifests written,
# the engine check run, a second run changes nothing, --uninstall removes
# exactly what was written.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home"
mkdir -p "$home/.config/chromium/NativeMessagingHosts"
echo '{}' > "$home/.config/chromium/NativeMessagingHosts/someone.else.json"

fail() { echo "FAIL: $*"; exit 1; }
out=$("$root/scripts/install-browser-host")
echo "$out"
grep -q "Engine check passed: " <<<"$out" || fail "the engine check did not pass"
[ -f "$home/.local/lib/tarn/tarn-host" ] || fail "host not copied"
[ -f "$home/.local/lib/tarn/engines/stockfish" ] && [ ! -L "$home/.local/lib/tarn/engines/stockfish" ] || fail "engine not copied as a regular file"
id=$(sed -n 's/^TARN_EXTENSION_ID:STRING=//p' "${TARN_BUILD_DIR:-$root/build}/CMakeCache.txt")
for dir in google-chrome/NativeMessagingHosts chromium/NativeMessagingHosts BraveSoftware/Brave-Browser/NativeMessagingHosts microsoft-edge/NativeMessagingHosts; do
  manifest="$home/.config/$dir/com.tarn.scene_host.json"
  [ -f "$manifest" ] || fail "no manifest in $dir"
  grep -q "\"path\": \"$home/.local/lib/tarn/tarn-host\"" "$manifest" || fail "wrong path in $dir"
  grep -q "\"allowed_origins\": \\[\"chrome-extension://$id/\"\\]" "$manifest" || fail "wrong origin in $dir"
  grep -q '"type": "stdio"' "$manifest" || fail "wrong type in $dir"
done
before=$(cd "$home" && find . -type f | sort)
"$root/scripts/install-browser-host" >/dev/null
after=$(cd "$home" && find . -type f | sort)
[ "$before" = "$after" ] || fail "a second run changed the files"
"$root/scripts/install-browser-host" --uninstall
[ ! -e "$home/.local/lib/tarn" ] || fail "the install folder is still there"
[ -z "$(find "$home/.config" -name 'com.tarn.scene_host.json')" ] || fail "a manifest is still there"
[ -f "$home/.config/chromium/NativeMessagingHosts/someone.else.json" ] || fail "removed a file it did not write"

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
