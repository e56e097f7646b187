#!/usr/bin/env bash
# The Windows installer script under Wine: it copies the host and its
# manifest into the user's folder, registers the manifest for each browser,
# and --uninstall takes all of it away again.
set -euo pipefail
source_root=$1 build=$2
wine="$source_root/scripts/wine-run"
winepath="$wine winepath"

keys=("HKCU\\Software\\Google\\Chrome\\NativeMessagingHosts\\com.tarn.scene_host"
  "HKCU\\Software\\Chromium\\NativeMessagingHosts\\com.tarn.scene_host"
  "HKCU\\Software\\Microsoft\\Edge\\NativeMessagingHosts\\com.tarn.scene_host"
  "HKCU\\Software\\BraveSoftware\\Brave-Browser\\NativeMessagingHosts\\com.tarn.scene_host")

fail() { echo "FAIL: $*"; exit 1; }
# Wine writes CRLF and may colour nothing else: keep printable text.
clean() { tr -d '\r'; }
source "$(dirname "$0")/registry.sh"

script=$($winepath -w "$source_root/scripts/install-browser-host.cmd" | clean)
host_dir=$($winepath -w "$build" | clean)

# An empty WINEPATH puts an empty entry first in PATH, and Wine's cmd then
# "runs" a bare `reg` as nothing, successfully: the installer must call its
# tools by full path and still write every key.
out=$(TARN_HOST_DIR="$host_dir" WINEPATH= "$wine" cmd /c "$script" 2>&1 | clean) || fail "install failed: $out"
echo "$out"
grep -q "Registered as com.tarn.scene_host" <<<"$out" || fail "no registration reported"
grep -q "No Stockfish found" <<<"$out" || fail "an install without engines should say so"

local_app=$("$wine" cmd /c echo %LOCALAPPDATA% | clean)
manifest_windows="$local_app\\tarn\\com.tarn.scene_host.json"
for key in "${keys[@]}"; do
  value=$(key_default "$key")
  grep -qF "$manifest_windows" <<<"$value" || fail "$key does not name the manifest: $value"
done
manifest=$($winepath -u "$manifest_windows" | clean)
host=$($winepath -u "$local_app\\tarn\\tarn-host.exe" | clean)
[ -f "$host" ] || fail "tarn-host.exe not copied to $host"
cmp -s "$host" "$build/tarn-host.exe" || fail "the copied host differs from the built one"
grep -q '"path": "tarn-host.exe"' "$manifest" || fail "the manifest does not name the host beside it"
grep -q '"allowed_origins": \["chrome-extension://[a-p]\{32\}/"\]' "$manifest" || fail "the manifest has no pinned origin"

"$wine" cmd /c "$script" --bogus >/dev/null 2>&1 && fail "an unknown option was accepted"

out=$("$wine" cmd /c "$script" --uninstall 2>&1 | clean) || fail "uninstall failed: $out"
for key in "${keys[@]}"; do
  ! key_exists "$key" || fail "$key still there after --uninstall"
done
[ ! -e "$host" ] || fail "tarn-host.exe left behind"
[ ! -e "$manifest" ] || fail "the manifest left behind"
echo "install and uninstall passed"
