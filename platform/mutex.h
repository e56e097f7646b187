// A mutex, its scoped lock and a condition variable that carry clang's
// thread-safety attributes (std::mutex in libstdc++ carries none), so that
// members can be declared TARN_GUARDED_BY a mutex and -Wthread-safety checks
// every access.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/thread_annotations.h"

namespace tarn {

class TARN_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // A function that holds the mutex may release it for a while (to run work
  // outside it) and must take it again before it returns.
  void lock() TARN_ACQUIRE() { mutex_.lock(); }
  void unlock() TARN_RELEASE() { mutex_.unlock(); }

 private:
  friend class MutexLock;
  friend class CondVar;
  std::mutex mutex_;
};

// Holds a Mutex from construction to destruction, except between its own
// unlock() and lock() calls.
class TARN_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) TARN_ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() TARN_RELEASE() {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  // Releases the mutex; the lock must hold it.
  void unlock() TARN_RELEASE() { lock_.unlock(); }
  // Takes the mutex again; the lock must not hold it.
  void lock() TARN_ACQUIRE() { lock_.lock(); }

 private:
  std::unique_lock<std::mutex> lock_;
};

// A condition variable waited on with a Mutex held. A wait releases the
// mutex until a notification (or a spurious wake-up) and holds it again when
// it returns, so callers wait in a loop over their condition, which the
// analysis then sees read under the mutex.
class CondVar {
 public:
  CondVar() = default;
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  void wait(Mutex& mutex) TARN_REQUIRES(mutex) {
    std::unique_lock<std::mutex> held(mutex.mutex_, std::adopt_lock);
    changed_.wait(held);
    held.release();
  }
  // As wait, for at most `timeout`.
  template <typename Rep, typename Period>
  void waitFor(Mutex& mutex, std::chrono::duration<Rep, Period> timeout) TARN_REQUIRES(mutex) {
    std::unique_lock<std::mutex> held(mutex.mutex_, std::adopt_lock);
    changed_.wait_for(held, timeout);
    held.release();
  }
  void notifyOne() { changed_.notify_one(); }
  void notifyAll() { changed_.notify_all(); }

 private:
  std::condition_variable changed_;
};

}  // namespace tarn
