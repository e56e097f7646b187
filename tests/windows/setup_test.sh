#!/usr/bin/env bash
# The Windows installer (tarn-setup-<version>.exe) under Wine, silent both
# ways: the files in %LOCALAPPDATA%\tarn, every registry key read back, the
# manifest, the host started from the installed folder, the engine check in
# plain words (no engine, then the real stockfish.exe a user put there), and
# an uninstall that leaves no file and no key of ours behind.
#   setup_test.sh SOURCE_ROOT BUILD_DIR STOCKFISH_EXE
set -euo pipefail
source_root=$1 build=$2 stockfish=${3:-}
wine="$source_root/scripts/wine-run"

fail() { echo "FAIL: $*"; exit 1; }
clean() { tr -d '\r'; }
source "$(dirname "$0")/registry.sh"

setup=$(ls "$build"/tarn-setup-*.exe 2>/dev/null | head -1)
[ -n "$setup" ] || fail "no tarn-setup-*.exe in $build (is makensis installed? scripts/deps installs nsis)"
[ -n "$stockfish" ] && [ -f "$stockfish" ] || fail "no Windows stockfish.exe (configure with -DTARN_TEST_STOCKFISH=...)"
extension_id=$(sed -n 's|.*"chrome-extension://\([a-p]*\)/".*|\1|p' "$build/com.tarn.scene_host.json")

local_app=$("$wine" cmd /c echo %LOCALAPPDATA% | clean)
install_windows="$local_app\\tarn"
install=$("$wine" winepath -u "$install_windows" | clean)
install=${install%/}
manifest_windows="$install_windows\\com.tarn.scene_host.json"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\tarn'
browser_keys=("HKCU\\Software\\Google\\Chrome\\NativeMessagingHosts\\com.tarn.scene_host"
  "HKCU\\Software\\Chromium\\NativeMessagingHosts\\com.tarn.scene_host"
  "HKCU\\Software\\Microsoft\\Edge\\NativeMessagingHosts\\com.tarn.scene_host"
  "HKCU\\Software\\BraveSoftware\\Brave-Browser\\NativeMessagingHosts\\com.tarn.scene_host")
# The keys above the browsers' keys: an uninstall removes those its install
# created and keeps those that were there before (the script installer's
# test may have left some).
parents=("HKCU\\Software\\Google" "HKCU\\Software\\Google\\Chrome" "HKCU\\Software\\Google\\Chrome\\NativeMessagingHosts"
  "HKCU\\Software\\Chromium" "HKCU\\Software\\Chromium\\NativeMessagingHosts" "HKCU\\Software\\BraveSoftware"
  "HKCU\\Software\\BraveSoftware\\Brave-Browser" "HKCU\\Software\\BraveSoftware\\Brave-Browser\\NativeMessagingHosts"
  "HKCU\\Software\\Microsoft\\Edge" "HKCU\\Software\\Microsoft\\Edge\\NativeMessagingHosts")
parents_before=()
for key in "${parents[@]}"; do
  if key_exists "$key"; then parents_before+=("$key"); fi
done
# The script installer's uninstall keeps the engines folder: an empty one may be left.
rmdir "$install/engines" "$install" 2>/dev/null || true
[ ! -e "$install" ] || fail "$install holds files before the test: $(find "$install")"

run_setup() {
  "$wine" "$setup" /S || fail "the silent install failed (exit $?)"
}

# The uninstaller copies itself away and returns at once: wait for its work.
run_uninstall() {
  "$wine" "$install/uninstall.exe" /S || fail "the silent uninstall failed (exit $?)"
  for _ in $(seq 1 120); do
    [ ! -e "$install/uninstall.exe" ] && ! key_exists "$uninstall_key" && return 0
    sleep 0.5
  done
  fail "the uninstaller did not finish within a minute"
}

# The installed host started from its folder: hello.ok through native messaging frames.
check_host_starts() {
  python3 - "$wine" "$install/tarn-host.exe" "chrome-extension://$extension_id/" "$1" <<'EOF'
import json, struct, subprocess, sys
wine, host, origin, stockfish_expected = sys.argv[1:5]
hello = json.dumps({"version": 2, "type": "hello", "messageId": "h", "clientVersion": "setup-test",
                    "protocolMin": 1, "protocolMax": 2}).encode()
p = subprocess.run([wine, host, origin], input=struct.pack("<I", len(hello)) + hello, capture_output=True, timeout=120)
out = p.stdout
assert p.returncode == 0, f"host exit {p.returncode}"
n = struct.unpack("<I", out[:4])[0]
reply = json.loads(out[4:4 + n])
assert reply["type"] == "hello.ok", reply
stockfish = reply["capabilities"]["engines"][0]
assert str(stockfish["available"]).lower() == stockfish_expected, stockfish
print("installed host answered hello.ok; Stockfish available:", stockfish["available"])
EOF
}

check_installed() {
  for f in tarn-host.exe com.tarn.scene_host.json uninstall.exe engine-check.txt engines/ENGINES.txt; do
    [ -f "$install/$f" ] || fail "$f not installed"
  done
  cmp -s "$install/tarn-host.exe" "$build/setup/tarn-host.exe" || fail "the installed host differs from the built one"
  cmp -s "$install/com.tarn.scene_host.json" "$build/com.tarn.scene_host.json" || fail "the installed manifest differs"
  grep -q '"path": "tarn-host.exe"' "$install/com.tarn.scene_host.json" || fail "the manifest does not name the host beside it"
  grep -qF "\"allowed_origins\": [\"chrome-extension://$extension_id/\"]" "$install/com.tarn.scene_host.json" ||
    fail "the manifest does not pin the extension"
  grep -q 'stockfish.exe (universal)' "$install/engines/ENGINES.txt" || fail "ENGINES.txt does not list stockfish.exe"
  for key in "${browser_keys[@]}"; do
    value=$(key_default "$key")
    grep -qF "$manifest_windows" <<<"$value" || fail "$key does not name the manifest: $value"
  done
  key_exists "$uninstall_key" || fail "no uninstall entry"
  entry=$("$wine" reg query "$uninstall_key" 2>&1 | clean) || fail "could not read the uninstall entry"
  for value in DisplayName DisplayVersion UninstallString QuietUninstallString InstallLocation; do
    grep -q "$value" <<<"$entry" || fail "the uninstall entry has no $value: $entry"
  done
  grep -qF "$install_windows\\uninstall.exe\" /S" <<<"$entry" || fail "no quiet uninstall command: $entry"
}

check_nothing_left() {
  for key in "${browser_keys[@]}" "$uninstall_key"; do
    ! key_exists "$key" || fail "$key is still there after the uninstall"
  done
  for key in "${parents[@]}"; do
    before=false
    for k in "${parents_before[@]}"; do
      if [ "$k" = "$key" ]; then before=true; fi
    done
    if key_exists "$key"; then
      $before || fail "$key, created by the install, is still there after the uninstall"
    else
      ! $before || fail "the uninstall removed $key, which was there before"
    fi
  done
  key_exists 'HKCU\Software\Microsoft' || fail "the uninstall removed HKCU\\Software\\Microsoft"
}

echo "== install into an empty profile"
run_setup
check_installed
echo "engine check: $(clean <"$install/engine-check.txt")"
grep -q "^No Stockfish found: put stockfish.exe" "$install/engine-check.txt" || fail "no engine should be reported as missing"
check_host_starts false
echo "== uninstall"
run_uninstall
[ ! -e "$install" ] || fail "files left behind: $(find "$install")"
check_nothing_left

echo "== a user's own stockfish.exe, installed again"
mkdir -p "$install/engines"
cp "$stockfish" "$install/engines/stockfish.exe"
run_setup
check_installed
echo "engine check: $(clean <"$install/engine-check.txt")"
grep -q "^Stockfish works: Stockfish self-test passed: Stockfish .* \[universal\] depth [0-9]* bestmove" \
  "$install/engine-check.txt" || fail "the real Stockfish did not pass the installer's check"
check_host_starts true
run_uninstall
left=$(cd "$install" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./engines ./engines/stockfish.exe " ] || fail "the uninstall should leave only the user's engine: $left"
check_nothing_left
rm -rf "$install"
echo "installer round trips passed"
