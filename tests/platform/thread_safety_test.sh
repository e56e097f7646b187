#!/usr/bin/env bash
# clang's -Wthread-safety, with the annotations of platform/mutex.h, refuses
# each kind of lock-rule break in a small fixture and in copies of the
# annotated sources with one lock taken out, and accepts the rules kept.
# The sources themselves are checked whenever clang builds them (the fuzz
# preset).
#   thread_safety_test.sh SOURCE_ROOT CLANGXX
set -uo pipefail
root=$1
clangxx=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
# check NAME FILE accept|refuse: compiles FILE and compares with what is expected;
# a refusal counts only when it comes from the thread-safety analysis.
check() {
  local name=$1 file=$2 expected=$3 out
  if out=$("$clangxx" -std=c++20 -fsyntax-only -Wthread-safety -Werror -I"$root" -DTARN_VERSION='"0"' "$file" 2>&1); then
    [ "$expected" = accept ] && return
    echo "FAIL $name: compiled, but breaks a lock rule"
  else
    if [ "$expected" = refuse ] && grep -q -- '-Werror,-Wthread-safety' <<<"$out"; then return; fi
    echo "FAIL $name: expected $expected"
    echo "$out" | head -20
  fi
  status=1
}

# name|body of one member function of Account|accept or refuse
cases=(
  "locked write|MutexLock lock(mutex_); balance_ += 1;|accept"
  "wait in a loop under the lock|MutexLock lock(mutex_); while (balance_ == 0) changed_.wait(mutex_); addLocked(1);|accept"
  "released and taken again|MutexLock lock(mutex_); lock.unlock(); lock.lock(); balance_ = 0;|accept"
  "released for a while inside|MutexLock lock(mutex_); mutex_.unlock(); deposit(1); mutex_.lock(); balance_ = 0;|accept"
  "write without the lock|balance_ += 1;|refuse"
  "read without the lock|int seen = balance_; (void)seen;|refuse"
  "call that needs the lock, without it|addLocked(1);|refuse"
  "write after the lock was released|MutexLock lock(mutex_); lock.unlock(); balance_ = 0;|refuse"
  "wait without the lock|changed_.wait(mutex_);|refuse"
  "call that takes the lock, with it held|MutexLock lock(mutex_); deposit(1);|refuse"
  "lock left held|mutex_.lock(); balance_ = 1;|refuse"
)

# One fixture, each case a member function on a line of its own: a guarded
# balance, a function that needs the lock and one that takes it. One
# compile: no case kept may be reported, and each broken one must be, on
# its own line.
fixture=$work/account.cpp
{
  echo '#include "platform/mutex.h"'
  echo 'namespace tarn {'
  echo 'class Account {'
  echo ' public:'
  echo '  void deposit(int n) TARN_EXCLUDES(mutex_) { MutexLock lock(mutex_); addLocked(n); }'
  for i in "${!cases[@]}"; do echo "  void case$i();"; done
  echo ' private:'
  echo '  void addLocked(int n) TARN_REQUIRES(mutex_) { balance_ += n; changed_.notifyAll(); }'
  echo '  Mutex mutex_;'
  echo '  CondVar changed_;'
  echo '  int balance_ TARN_GUARDED_BY(mutex_) = 0;'
  echo '};'
} >"$fixture"
first_case_line=$(($(wc -l <"$fixture") + 1))
for i in "${!cases[@]}"; do
  IFS='|' read -r _ body _ <<<"${cases[$i]}"
  echo "void Account::case$i() { $body }" >>"$fixture"
done
echo '}  // namespace tarn' >>"$fixture"
out=$("$clangxx" -std=c++20 -fsyntax-only -Wthread-safety -I"$root" "$fixture" 2>&1)
if grep -q 'error:' <<<"$out"; then
  echo "FAIL the fixture does not compile:"
  echo "$out" | head -20
  status=1
fi
for i in "${!cases[@]}"; do
  IFS='|' read -r name _ expected <<<"${cases[$i]}"
  line=$((first_case_line + i))
  if grep -qE "^$fixture:$line:[0-9]+: warning: .*\[-Wthread-safety" <<<"$out"; then reported=refuse; else reported=accept; fi
  if [ "$reported" != "$expected" ]; then
    echo "FAIL $name: expected $expected, the analysis would $reported it"
    status=1
  fi
done

# A real source with one lock taken out: path|text removed (one line, literal)|name
plants=(
  "scene/coordinator/job_queue.cpp|  MutexLock lock(mutex_);
  return cancelRequested_;|the job queue's cancel flag read without its lock"
  "engine/kept_engine.cpp|  MutexLock lock(mutex_);
  return session_ ? session_->processId() : 0;|the kept engine's process read without its lock"
  "engine/analysis_cache.cpp|  MutexLock lock(mutex_);
  return entries_.size();|the analysis cache read without its lock"
  "lichess/cloud_eval_client.cpp|    lock.lock();
    CloudEvalResult result;|the cloud answer taken in without the shared lock"
)
for p in "${plants[@]}"; do
  IFS='|' read -r -d '' path removed name <<<"$p" || true
  name=${name%$'\n'}
  first=${removed%%$'\n'*}
  rest=${removed#*$'\n'}
  planted="$work/planted_$(basename "$path")"
  # Drops the first line of `removed` where the second follows it.
  awk -v first="$first" -v rest="$rest" '
    { lines[NR] = $0 }
    END {
      found = 0
      for (i = 1; i <= NR; i++) {
        if (!found && lines[i] == first && lines[i + 1] == rest) { found = 1; continue }
        print lines[i]
      }
      if (!found) exit 3
    }' "$root/$path" >"$planted"
  if [ $? -ne 0 ]; then
    echo "FAIL $name: the planted line is no longer in $path"
    status=1
    continue
  fi
  check "$name" "$planted" refuse
done
exit $status
