// Working objects that parsing and writing keep between documents so that
// their memory stays allocated and warm. A thread takes one for a document
// and gives it back; objects outlive the threads that used them, so no
// destructor has to run at thread exit (MinGW's thread_local destructors
// run after the thread's storage is freed).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace tarn::json {

template <typename T>
class ReusePool {
 public:
  class Lease {
   public:
    Lease(ReusePool& pool, std::unique_ptr<T> object) : pool_(pool), object_(std::move(object)) {}
    ~Lease() { pool_.giveBack(std::move(object_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    T& operator*() const { return *object_; }

   private:
    ReusePool& pool_;
    std::unique_ptr<T> object_;
  };

  Lease take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        std::unique_ptr<T> object = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(object));
      }
    }
    return Lease(*this, std::make_unique<T>());
  }

 private:
  void giveBack(std::unique_ptr<T> object) noexcept {
    std::lock_guard lock(mutex_);
    try {
      idle_.push_back(std::move(object));
    } catch (...) {
      // Out of memory for the list: the object is simply freed.
    }
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<T>> idle_;
};

}  // namespace tarn::json
