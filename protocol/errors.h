// The host's exception classes.
#pragma once

#include <stdexcept>
#include <string>

namespace tarn {

// Standard input ended cleanly before a new frame began.
class EndOfInput : public std::runtime_error {
 public:
  EndOfInput() : std::runtime_error("native messaging input closed") {}
};

// A malformed frame on input or an unwritable frame on output; ends host mode.
class FrameError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A refusal answered with an `error` message; never ends host mode.
class ProtocolError : public std::runtime_error {
 public:
  ProtocolError(std::string code, const std::string& message, bool retryable)
      : std::runtime_error(message), code_(std::move(code)), retryable_(retryable) {}
  const std::string& code() const { return code_; }
  bool retryable() const { return retryable_; }

 private:
  std::string code_;
  bool retryable_;
};

}  // namespace tarn
