# Registry reads under Wine for the installer tests; source it after setting
# $wine and defining fail().
#
# `reg query` exits 1 both for a missing key and when Wine itself fails to
# start it (seen in CI: a silent non-zero exit, far faster than any start).
# Taking the second for "absent" once made a key that was there look removed,
# so only reg's own "Unable to find" counts as absent; any other failure is
# asked again and, if it persists, fails the test with what Wine printed.
# reg runs in the C locale so that its message is the English one.

# Succeeds when KEY exists, fails when reg says it does not.
key_exists() {
  local key=$1 out attempt
  for attempt in 1 2 3; do
    if out=$(LC_ALL=C "$wine" reg query "$key" 2>&1); then return 0; fi
    if grep -q "Unable to find the specified registry key" <<<"$out"; then return 1; fi
    echo "registry: reg query $key gave no answer (attempt $attempt of 3): ${out:-nothing written}" >&2
    sleep 1
  done
  fail "Wine's reg could not read $key: ${out:-nothing written}"
}

# Prints KEY's default value as reg shows it; fails the test when the key is
# absent. Run inside $(...), so its failure is written to stderr.
key_default() {
  local key=$1 out attempt
  for attempt in 1 2 3; do
    if out=$(LC_ALL=C "$wine" reg query "$key" /ve 2>&1); then tr -d '\r' <<<"$out"; return 0; fi
    if grep -q "Unable to find the specified registry key" <<<"$out"; then fail "no key $key" >&2; fi
    echo "registry: reg query $key /ve gave no answer (attempt $attempt of 3): ${out:-nothing written}" >&2
    sleep 1
  done
  fail "Wine's reg could not read $key: ${out:-nothing written}" >&2
}
