// Failures of engine work, shared by discovery, the engine process and the
// analysis runs.
#pragma once

#include <stdexcept>
#include <string>

namespace tarn {

// An engine could not do what was asked; answered with `code` to the browser.
class EngineFailure : public std::runtime_error {
 public:
  EngineFailure(std::string code, const std::string& message, bool retryable)
      : std::runtime_error(message), code_(std::move(code)), retryable_(retryable) {}
  const std::string& code() const { return code_; }
  bool retryable() const { return retryable_; }

 private:
  std::string code_;
  bool retryable_;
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
