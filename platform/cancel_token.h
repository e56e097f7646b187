// Cancellation of long work: one token that the owner of a job hands to
// every step (engine search, cloud request, grading, scene build), and one
// exception through which a stop surfaces.
#pragma once

#include <functional>
#include <stdexcept>
#include <utility>

namespace tarn {

// Work was stopped on request; nothing partial is answered. An engine
// search also tells whether its engine process stayed usable after the stop
// (it gave its best move), so that the process can be kept.
class Canceled : public std::runtime_error {
 public:
  explicit Canceled(bool engineReusable = true)
      : std::runtime_error("work canceled"), engineReusable_(engineReusable) {}
  bool engineReusable() const { return engineReusable_; }

 private:
  bool engineReusable_;
};

// Whether the work it was handed to should stop. The owner decides how the
// answer is found (a flag under its lock, a look at its waiting jobs); the
// token polls it on every check, so a check costs one call.
class CancelToken {
 public:
  // Never cancelled.
  CancelToken() = default;
  // Cancelled whenever `poll` returns true. `poll` may also throw the
  // owner's own exception, which then passes through unchanged.
  explicit CancelToken(std::function<bool()> poll) : poll_(std::move(poll)) {}

  bool cancelled() const { return poll_ && poll_(); }
  // Throws Canceled(engineReusable) when cancelled.
  void throwIfCancelled(bool engineReusable = true) const {
    if (cancelled()) throw Canceled(engineReusable);
  }

 private:
  std::function<bool()> poll_;
};

}  // namespace tarn
