// Failures of engine work, shared by discovery, the engine process and the
// analysis runs.
#pragma once

#include <stdexcept>
#include <string>

#include "protocol/errors.h"

namespace tarn {

// An engine could not do what was asked; answered with `code` to the browser.
class EngineFailure : public AnsweredError {
 public:
  using AnsweredError::AnsweredError;
};

// An analysis was stopped on request. `engineReusable` tells whether the
// engine stayed usable after the stop.
class EngineCanceled : public std::runtime_error {
 public:
  explicit EngineCanceled(bool engineReusable)
      : std::runtime_error("analysis canceled"), engineReusable_(engineReusable) {}
  bool engineReusable() const { return engineReusable_; }

 private:
  bool engineReusable_;
};

}  // namespace tarn
